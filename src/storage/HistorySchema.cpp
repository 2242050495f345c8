#include "HistorySchema.h"

#include "storage/DatabaseSchemas.h"
#include "storage/History.h"
#include "storage/RecordDatabases.h"
#include "storage/RecordFacts.h"
#include "storage/RecordSqlite.h"

#include <QSet>
#include <array>
#include <optional>

namespace quorvel {

using namespace records;

namespace {

// The version whose step takes the ledger's records as sent.
constexpr int RecordFactsVersion = 4;

QSet<QByteArray> tablesOf(sqlite3* db, const QByteArray& schema, QString& error)
{
    QSet<QByteArray> tables;
    if (!Statement::query(db, "SELECT name FROM " + schema + ".sqlite_master WHERE type = 'table'",
                          {}, error,
                          [&](const Statement& row) { tables.insert(row.utf8(0).toByteArray()); }))
        return {};
    return tables;
}

std::optional<bool> hasColumn(sqlite3* db, const QByteArray& schema, const QByteArray& table,
                              QByteArrayView column, QString& error)
{
    bool found = false;
    if (!Statement::query(db, "PRAGMA " + schema + ".table_info(" + table + ')', {}, error,
                          [&](const Statement& row) { found = found || row.utf8(1) == column; }))
        return std::nullopt;
    return found;
}

// The version a file holds; for one made before the versions, the version its tables show.
// The tables each version added are looked for in order: the first one missing tells.
std::optional<int> versionOf(sqlite3* db, const QByteArray& schema, int stored, QString& error)
{
    if (stored != 0)
        return stored;
    error.clear();
    const QSet<QByteArray> tables = tablesOf(db, schema, error);
    if (!error.isEmpty())
        return std::nullopt;
    if (!tables.contains("outbox"))
        return 1;
    const std::optional<bool> previous = hasColumn(db, schema, "outbox", "previous", error);
    if (!previous)
        return std::nullopt;
    if (!*previous)
        return 2;
    if (!tables.contains("record_facts"))
        return 3;
    if (!tables.contains("refused"))
        return 4;
    return 5;
}

// The steps, each the statements of its version as that program made them, never changed
// once a program has shipped with them. A table a step adds may already be there: a file
// from before the versions may have been made by a program between two of them.

bool toOutbox(sqlite3* db, const QByteArray& history, const QByteArray&, QString& error)
{
    // AUTOINCREMENT: a sequence once sent is never given to a later fact.
    return execute(db,
                   "CREATE TABLE IF NOT EXISTS " + history +
                       ".outbox(sequence INTEGER PRIMARY KEY AUTOINCREMENT, kind INTEGER NOT "
                       "NULL, id TEXT NOT NULL, time TEXT, since TEXT, number INTEGER, count "
                       "INTEGER, machine TEXT, operator TEXT, amount TEXT, actual TEXT, label "
                       "TEXT, details TEXT, hash TEXT)",
                   error);
}

bool toPreviousHash(sqlite3* db, const QByteArray& history, const QByteArray&, QString& error)
{
    // The facts waiting in the outbox go without it.
    const std::optional<bool> there = hasColumn(db, history, "outbox", "previous", error);
    return there &&
           (*there ||
            execute(db, "ALTER TABLE " + history + ".outbox ADD COLUMN previous TEXT", error));
}

bool toRecordFacts(sqlite3* db, const QByteArray& history, const QByteArray& ledger, QString& error)
{
    error.clear();
    if (tablesOf(db, history, error).contains("record_facts") || !error.isEmpty())
        return error.isEmpty();
    if (!execute(db, "CREATE TABLE " + history + ".record_facts(id TEXT PRIMARY KEY) WITHOUT ROWID",
                 error))
        return false;
    // The records the ledger holds count as sent: their facts, if any, went with ids of
    // their own, and sent again under the record's identity they would count twice.
    QList<QByteArray> ids;
    if (!Statement::query(db, "SELECT rowid, \"日期\", \"机器号\" FROM " + ledger + ".records", {},
                          error, [&](const Statement& row) {
                              ids.append(RecordFacts::idOf(row.int64(0), row.utf8(1), row.utf8(2)));
                          }))
        return false;
    Statement insert = Statement::prepare(
        db, "INSERT OR IGNORE INTO " + history + ".record_facts(id) VALUES(?1)", error);
    if (!insert)
        return false;
    for (const QByteArray& id : ids) {
        if (!insert.bind(1, QString::fromLatin1(id))) {
            error = errorOf(db);
            return false;
        }
        if (!insert.run(error))
            return false;
    }
    return true;
}

bool toRefused(sqlite3* db, const QByteArray& history, const QByteArray&, QString& error)
{
    // The sequence the fact had in the outbox, so that it goes back to its place.
    return execute(db,
                   "CREATE TABLE IF NOT EXISTS " + history +
                       ".refused(sequence INTEGER PRIMARY KEY, kind INTEGER NOT NULL, id TEXT "
                       "NOT NULL, time TEXT, since TEXT, number INTEGER, count INTEGER, machine "
                       "TEXT, operator TEXT, amount TEXT, actual TEXT, label TEXT, details TEXT, "
                       "hash TEXT, previous TEXT, reason TEXT NOT NULL)",
                   error);
}

using Step = bool (*)(sqlite3* db, const QByteArray& history, const QByteArray& ledger,
                      QString& error);

// The step to each version from 2 on: the first takes a file from 1 to 2.
constexpr std::array<Step, HistorySchema::CurrentVersion - 1> Steps{toOutbox, toPreviousHash,
                                                                    toRecordFacts, toRefused};

} // namespace

QList<QByteArray> HistorySchema::newFile()
{
    return History::tables() << "PRAGMA user_version = " + QByteArray::number(CurrentVersion);
}

HistoryRefusal HistorySchema::bringUp(bool writable)
{
    const QString alias = HistoryDatabaseAlias();
    HistoryRefusal refusal;
    const auto notUpgraded = [&] {
        refusal.reason = HistoryRefusal::Reason::NotUpgraded;
        refusal.trouble = databases_.troubleOf(alias);
        return refusal;
    };
    int stored = 0;
    bool hasRecordFacts = false;
    const bool read =
        databases_.readSql(alias, [&](sqlite3* db, const QByteArray& schema, QString& error) {
            bool found = false;
            if (!Statement::query(db, "PRAGMA " + schema + ".user_version", {}, error,
                                  [&](const Statement& row) {
                                      stored = static_cast<int>(row.int64(0));
                                      found = true;
                                  }) ||
                !found)
                return false;
            const std::optional<int> version = versionOf(db, schema, stored, error);
            if (!version)
                return false;
            refusal.version = *version;
            if (*version >= RecordFactsVersion)
                return true;
            const QSet<QByteArray> tables = tablesOf(db, schema, error);
            hasRecordFacts = tables.contains("record_facts");
            return error.isEmpty();
        });
    if (!read)
        return notUpgraded();
    if (refusal.version < 0 || refusal.version > CurrentVersion) {
        refusal.reason = HistoryRefusal::Reason::Newer;
        return refusal;
    }
    if (!writable)
        return {};
    const QByteArray ledger = databases_.commitTogether(LedgerDatabaseAlias(), alias)
                                  ? databases_.sqlSchema(LedgerDatabaseAlias())
                                  : QByteArray();
    const int reach = refusal.version < RecordFactsVersion && !hasRecordFacts && ledger.isEmpty()
                          ? RecordFactsVersion - 1
                          : CurrentVersion;
    if (stored == reach)
        return {};
    RecordDatabases::Batch batch = databases_.startBatch(alias);
    const bool upgraded =
        batch.isActive() &&
        databases_.runSql(
            alias,
            [&](sqlite3* db, const QByteArray& schema, QString& error) {
                for (int version = refusal.version; version < reach; ++version) {
                    if (!Steps[static_cast<std::size_t>(version - 1)](db, schema, ledger, error))
                        return false;
                }
                return execute(
                    db, "PRAGMA " + schema + ".user_version = " + QByteArray::number(reach), error);
            }) &&
        batch.commit();
    return upgraded ? HistoryRefusal() : notUpgraded();
}

} // namespace quorvel
