#include "AuditLog.h"

#include "storage/DatabaseSchemas.h"
#include "storage/Outbox.h"
#include "storage/RecordDatabases.h"
#include "storage/SqlTable.h"
#include "storage/Statement.h"
#include "storage/StoredDateTime.h"

#include <QCryptographicHash>

namespace quorvel {

using namespace records;

namespace {

constexpr qsizetype HashSize = 32; // SHA-256

// The café's log, an entry a row, each carrying the hash of the one before it and its own.
const SqlTable& logTable()
{
    static const SqlTable table("log", {{"number", "INTEGER PRIMARY KEY"},
                                        {"time", "TEXT"},
                                        {"operator", "TEXT"},
                                        {"action", "TEXT"},
                                        {"machine", "TEXT"},
                                        {"details", "TEXT"},
                                        {"previous", "BLOB"},
                                        {"hash", "BLOB"}});
    return table;
}

// The bytes an entry's hash covers: its number and its texts, each ended by a unit
// separator, which no text the program writes holds.
QByteArray entryBytes(qint64 number, const AuditEntry& entry)
{
    QByteArray bytes = QByteArray::number(number);
    for (const QString& text : {StoredDateTime::textOf(entry.time), entry.operatorName,
                                entry.action, entry.machine, entry.details}) {
        bytes += '\x1f';
        bytes += text.toUtf8();
    }
    return bytes;
}

QByteArray chainHash(QByteArrayView previous, QByteArrayView bytes)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(previous);
    hash.addData(bytes);
    return hash.result();
}

QByteArray chainHash(const QByteArray& previous, qint64 number, const AuditEntry& entry)
{
    return chainHash(previous, entryBytes(number, entry));
}

// The bytes of an entry as its row stores them (number, time, operator, action, machine,
// details): the same as entryBytes of the entry written, and any change to a stored byte
// shows, without making texts and a date-time of every entry of the log.
void storedEntryBytes(const Statement& row, QByteArray& bytes)
{
    bytes.setNum(row.int64(0));
    for (int column = 1; column <= 5; ++column) {
        bytes += '\x1f';
        bytes.append(row.utf8(column));
    }
}

// The fact of an entry, as the head office is sent it.
OutgoingFact factOf(qint64 number, const AuditEntry& entry, const QByteArray& previous,
                    const QByteArray& hash)
{
    OutgoingFact fact;
    fact.kind = OutgoingFact::Kind::Entry;
    fact.id = OutgoingFact::newId();
    fact.time = entry.time;
    fact.number = number;
    fact.machine = entry.machine;
    fact.operatorName = entry.operatorName;
    fact.label = entry.action;
    fact.details = entry.details;
    fact.hash = hash.toHex();
    fact.previous = previous.toHex();
    return fact;
}

} // namespace

QByteArray AuditLog::table()
{
    return logTable().create();
}

bool AuditLog::write(const AuditEntry& entry, Link* written)
{
    OutgoingFact fact;
    return databases_.runSql(HistoryDatabaseAlias(), [&](sqlite3* db, const QByteArray& schema,
                                                         QString& error) {
        qint64 number = 1;
        QByteArray previous(HashSize, '\0');
        if (!Statement::query(db,
                              "SELECT number, hash FROM " + logTable().in(schema) +
                                  " ORDER BY number DESC LIMIT 1",
                              {}, error, [&](const Statement& row) {
                                  number = row.int64(0) + 1;
                                  previous = row.blob(1);
                              }))
            return false;
        number = std::max(number, numberedUpTo_ + 1);
        const QByteArray hash = chainHash(previous, number, entry);
        Statement insert = Statement::prepare(db, logTable().insert(schema), error);
        if (!insert || !insert.bind(":number", number) ||
            !insert.bind(":time", StoredDateTime::textOf(entry.time)) ||
            !insert.bind(":operator", entry.operatorName) ||
            !insert.bind(":action", entry.action) || !insert.bind(":machine", entry.machine) ||
            !insert.bind(":details", entry.details) || !insert.bindBlob(":previous", previous) ||
            !insert.bindBlob(":hash", hash) || !insert.run(error))
            return false;
        fact = factOf(number, entry, previous, hash);
        if (written)
            *written = {number, hash};
        return true;
    }) && outbox_.queue(fact);
}

bool AuditLog::append(const AuditEntry& entry)
{
    RecordDatabases::Batch batch = databases_.startBatch(HistoryDatabaseAlias());
    return batch.isActive() && write(entry) && batch.commit();
}

std::optional<LoggedEntry> AuditLog::entry(qint64 number) const
{
    std::optional<LoggedEntry> found;
    const bool read = databases_.readSql(HistoryDatabaseAlias(), [&](sqlite3* db,
                                                                     const QByteArray& schema,
                                                                     QString& error) {
        return Statement::query(db,
                                "SELECT number, time, operator, action, machine, details FROM " +
                                    schema + ".log WHERE number = ?1",
                                {QString::number(number)}, error, [&](const Statement& row) {
                                    found = LoggedEntry{row.int64(0),
                                                        {row.dateTime(1), row.text(2), row.text(3),
                                                         row.text(4), row.text(5)}};
                                });
    });
    return read ? found : std::nullopt;
}

ChainCheck AuditLog::checkChain() const
{
    ChainProgress progress;
    while (!progress.done)
        checkChainStep(progress, -1); // SQLite reads no limit as every row
    return progress.check;
}

void AuditLog::checkChainStep(ChainProgress& progress, int entries) const
{
    if (progress.done)
        return;
    ChainCheck& check = progress.check;
    const auto broken = [&check](qint64 lastGood) {
        if (check.intact || lastGood < check.lastGoodEntry) {
            check.intact = false;
            check.lastGoodEntry = lastGood;
        }
    };
    if (!progress.started)
        progress.lastHash = QByteArray(HashSize, '\0');
    int seen = 0;
    QByteArray bytes; // of the entry being checked, its buffer reused
    const bool read = databases_.readSql(
        HistoryDatabaseAlias(), [&](sqlite3* db, const QByteArray& schema, QString& error) {
            // The newest entry each collection saw, as the shifts' rows keep it.
            if (!progress.started &&
                !Statement::query(
                    db, "SELECT last_entry, last_hash FROM " + schema + ".shifts", {}, error,
                    [&](const Statement& row) { progress.named[row.int64(0)] = row.blob(1); }))
                return false;
            progress.started = true;
            // The first step reads from the lowest number, so that an entry numbered 0 or
            // below is seen, and breaks the chain.
            const QByteArray after = progress.last > 0
                                         ? " WHERE number > " + QByteArray::number(progress.last)
                                         : QByteArray();
            return Statement::query(
                db,
                "SELECT number, time, operator, action, machine, details, previous, hash FROM " +
                    schema + ".log" + after + " ORDER BY number LIMIT " +
                    QByteArray::number(entries),
                {}, error, [&](const Statement& row) {
                    ++seen;
                    if (!check.intact)
                        return;
                    const qint64 number = row.int64(0);
                    storedEntryBytes(row, bytes);
                    const QByteArray hash = row.blob(7);
                    // An entry removed, moved or changed no longer hashes to what it
                    // carries, or the one after it no longer carries its hash. The
                    // numbers may jump where the head office held more of them.
                    if (number <= progress.last || row.blob(6) != progress.lastHash ||
                        chainHash(progress.lastHash, bytes) != hash) {
                        broken(progress.last);
                        return;
                    }
                    if (const auto named = progress.named.find(number);
                        named != progress.named.end() && named->second != hash) {
                        broken(progress.last);
                        return;
                    }
                    progress.last = number;
                    progress.lastHash = hash;
                });
        });
    if (!read) {
        progress.check = {false, false, 0};
        progress.done = true;
        return;
    }
    if (!check.intact || entries < 0 || seen < entries) {
        progress.done = true;
        // A collection saw entries up to its newest one: any it saw that the log lacks were
        // cut off.
        if (check.intact && !progress.named.empty() &&
            progress.named.rbegin()->first > progress.last)
            broken(progress.last);
    }
}

std::optional<QByteArray> AuditLog::entryHash(qint64 number) const
{
    QByteArray hash;
    const bool read = databases_.readSql(
        HistoryDatabaseAlias(), [&](sqlite3* db, const QByteArray& schema, QString& error) {
            return Statement::query(db, "SELECT hash FROM " + schema + ".log WHERE number = ?1",
                                    {QString::number(number)}, error,
                                    [&](const Statement& row) { hash = row.blob(0); });
        });
    return read ? std::optional(hash) : std::nullopt;
}

std::optional<qint64> AuditLog::entryCount(qint64 from, qint64 to) const
{
    qint64 count = 0;
    const bool read = databases_.readSql(
        HistoryDatabaseAlias(), [&](sqlite3* db, const QByteArray& schema, QString& error) {
            return Statement::query(
                db, "SELECT count(*) FROM " + schema + ".log WHERE number BETWEEN ?1 AND ?2",
                {QString::number(from), QString::number(to)}, error,
                [&](const Statement& row) { count = row.int64(0); });
        });
    return read ? std::optional(count) : std::nullopt;
}

} // namespace quorvel
