#include "Outbox.h"

#include "storage/DatabaseSchemas.h"
#include "storage/History.h"
#include "storage/Ledger.h"
#include "storage/RecordDatabases.h"
#include "storage/RecordSqlite.h"
#include "storage/RecordValues.h"

#include <QRandomGenerator>
#include <array>

namespace quorvel {

using namespace records;

namespace {

QByteArray randomId()
{
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char*>(words.data()), sizeof(words)).toHex();
}

QString textOf(const QDateTime& time)
{
    return time.isValid() ? time.toString(DateTimeFormat) : QString();
}

constexpr char Columns[] = "kind, id, time, since, number, count, machine, operator, amount, "
                           "actual, label, details, hash, previous";

} // namespace

OutgoingFact OutgoingFact::ofRecord(const LedgerRecord& record, const QByteArray& id)
{
    OutgoingFact fact;
    fact.kind = Kind::Record;
    fact.id = id;
    fact.time = record.date;
    fact.machine = record.machine;
    fact.operatorName = record.operatorName;
    fact.amount = record.amount.text();
    fact.actual = record.actualCharge.text();
    fact.label = record.chargeWay;
    return fact;
}

OutgoingFact OutgoingFact::ofShift(const Shift& shift)
{
    OutgoingFact fact;
    fact.kind = Kind::Shift;
    fact.id = randomId();
    fact.time = shift.to;
    fact.since = shift.from;
    fact.number = shift.number;
    fact.count = shift.recordCount;
    fact.operatorName = shift.operatorName;
    fact.amount = shift.total.text();
    fact.actual = shift.actualTotal.text();
    return fact;
}

OutgoingFact OutgoingFact::ofEntry(qint64 number, const AuditEntry& entry,
                                   const QByteArray& previous, const QByteArray& hash)
{
    OutgoingFact fact;
    fact.kind = Kind::Entry;
    fact.id = randomId();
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

QByteArray Outbox::table()
{
    // AUTOINCREMENT: a sequence once sent is never given to a later fact, even when the
    // newest facts were removed.
    return "CREATE TABLE IF NOT EXISTS outbox(sequence INTEGER PRIMARY KEY AUTOINCREMENT, "
           "kind INTEGER NOT NULL, id TEXT NOT NULL, time TEXT, since TEXT, number INTEGER, "
           "count INTEGER, machine TEXT, operator TEXT, amount TEXT, actual TEXT, label TEXT, "
           "details TEXT, hash TEXT, previous TEXT)";
}

void Outbox::setQueueing(bool queueing)
{
    const bool starting = queueing && !queueing_;
    queueing_ = queueing;
    // What the branch booked is what the head office gets. One that cannot be caught up
    // now is at the history's next opening, and at the latest by the collection.
    if (starting)
        std::ignore = recordFacts_.catchUpNow();
}

QByteArray Outbox::refusedTable()
{
    // The sequence the fact had in the outbox, so that it goes back to its place.
    return "CREATE TABLE IF NOT EXISTS refused(sequence INTEGER PRIMARY KEY, "
           "kind INTEGER NOT NULL, id TEXT NOT NULL, time TEXT, since TEXT, number INTEGER, "
           "count INTEGER, machine TEXT, operator TEXT, amount TEXT, actual TEXT, label TEXT, "
           "details TEXT, hash TEXT, previous TEXT, reason TEXT NOT NULL)";
}

bool Outbox::addTable()
{
    return databases_.runSql(
        HistoryDatabaseAlias(), [](sqlite3* db, const QByteArray& schema, QString& error) {
            QByteArray outbox = table();
            outbox.replace("EXISTS outbox", QByteArray("EXISTS " + schema + ".outbox"));
            QByteArray refused = refusedTable();
            refused.replace("EXISTS refused", QByteArray("EXISTS " + schema + ".refused"));
            if (!execute(db, outbox, error) || !execute(db, refused, error))
                return false;
            // Entries queued before the hash of the one before them was sent go without it.
            Statement columns = prepare(db, "PRAGMA " + schema + ".table_info(outbox)", error);
            if (!columns)
                return false;
            bool hasPrevious = false;
            int rc;
            while ((rc = sqlite3_step(columns.get())) == SQLITE_ROW)
                hasPrevious = hasPrevious || columnString(columns.get(), 1) == u"previous";
            if (rc != SQLITE_DONE) {
                error = errorOf(db);
                return false;
            }
            return hasPrevious ||
                   execute(db, "ALTER TABLE " + schema + ".outbox ADD COLUMN previous TEXT", error);
        });
}

bool Outbox::queue(const OutgoingFact& fact)
{
    if (!queueing_)
        return true;
    return databases_.runSql(
        HistoryDatabaseAlias(), [&](sqlite3* db, const QByteArray& schema, QString& error) {
            Statement insert = prepare(db,
                                       "INSERT INTO " + schema + ".outbox(" + Columns +
                                           ") VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, "
                                           "?12, ?13, ?14)",
                                       error);
            if (!insert)
                return false;
            sqlite3_stmt* statement = insert.get();
            const bool bound =
                sqlite3_bind_int(statement, 1, static_cast<int>(fact.kind)) == SQLITE_OK &&
                bindText(statement, 2, QString::fromLatin1(fact.id)) &&
                bindText(statement, 3, textOf(fact.time)) &&
                bindText(statement, 4, textOf(fact.since)) &&
                sqlite3_bind_int64(statement, 5, fact.number) == SQLITE_OK &&
                sqlite3_bind_int64(statement, 6, fact.count) == SQLITE_OK &&
                bindText(statement, 7, fact.machine) && bindText(statement, 8, fact.operatorName) &&
                bindText(statement, 9, fact.amount) && bindText(statement, 10, fact.actual) &&
                bindText(statement, 11, fact.label) && bindText(statement, 12, fact.details) &&
                bindText(statement, 13, QString::fromLatin1(fact.hash)) &&
                bindText(statement, 14, QString::fromLatin1(fact.previous));
            if (!bound || sqlite3_step(statement) != SQLITE_DONE) {
                error = errorOf(db);
                return false;
            }
            return true;
        });
}

std::optional<QList<OutgoingFact>> Outbox::oldest(int limit) const
{
    QList<OutgoingFact> facts;
    const bool read = databases_.readSql(
        HistoryDatabaseAlias(), [&](sqlite3* db, const QByteArray& schema, QString& error) {
            Statement select = prepare(db,
                                       "SELECT sequence, " + QByteArray(Columns) + " FROM " +
                                           schema + ".outbox ORDER BY sequence LIMIT ?1",
                                       error);
            if (!select || sqlite3_bind_int(select.get(), 1, limit) != SQLITE_OK) {
                error = errorOf(db);
                return false;
            }
            sqlite3_stmt* row = select.get();
            int rc;
            while ((rc = sqlite3_step(row)) == SQLITE_ROW) {
                OutgoingFact fact;
                fact.sequence = sqlite3_column_int64(row, 0);
                fact.kind = static_cast<OutgoingFact::Kind>(sqlite3_column_int(row, 1));
                fact.id = columnString(row, 2).toLatin1();
                fact.time = columnDateTime(row, 3);
                fact.since = columnDateTime(row, 4);
                fact.number = sqlite3_column_int64(row, 5);
                fact.count = sqlite3_column_int64(row, 6);
                fact.machine = columnString(row, 7);
                fact.operatorName = columnString(row, 8);
                fact.amount = columnString(row, 9);
                fact.actual = columnString(row, 10);
                fact.label = columnString(row, 11);
                fact.details = columnString(row, 12);
                fact.hash = columnString(row, 13).toLatin1();
                fact.previous = columnString(row, 14).toLatin1();
                facts.append(std::move(fact));
            }
            if (rc != SQLITE_DONE) {
                error = errorOf(db);
                return false;
            }
            return true;
        });
    return read ? std::optional<QList<OutgoingFact>>(std::move(facts)) : std::nullopt;
}

std::optional<qint64> Outbox::pendingCount() const
{
    qint64 count = 0;
    const bool read = databases_.readSql(
        HistoryDatabaseAlias(), [&](sqlite3* db, const QByteArray& schema, QString& error) {
            Statement select = prepare(db, "SELECT count(*) FROM " + schema + ".outbox", error);
            if (!select || sqlite3_step(select.get()) != SQLITE_ROW) {
                error = errorOf(db);
                return false;
            }
            count = sqlite3_column_int64(select.get(), 0);
            return true;
        });
    return read ? std::optional<qint64>(count) : std::nullopt;
}

bool Outbox::remove(qint64 lastSequence, const QList<Refusal>& refused)
{
    RecordDatabases::Batch batch = databases_.startBatch(HistoryDatabaseAlias());
    return batch.isActive() &&
           databases_.runSql(
               HistoryDatabaseAlias(),
               [&](sqlite3* db, const QByteArray& schema, QString& error) {
                   Statement keep =
                       prepare(db,
                               "INSERT INTO " + schema + ".refused(sequence, " + Columns +
                                   ", reason) SELECT sequence, " + Columns + ", ?2 FROM " + schema +
                                   ".outbox WHERE sequence = ?1",
                               error);
                   if (!keep)
                       return false;
                   for (const Refusal& refusal : refused) {
                       const StatementUse use(keep.get());
                       if (sqlite3_bind_int64(keep.get(), 1, refusal.sequence) != SQLITE_OK ||
                           !bindText(keep.get(), 2, refusal.reason) ||
                           sqlite3_step(keep.get()) != SQLITE_DONE) {
                           error = errorOf(db);
                           return false;
                       }
                   }
                   Statement erase =
                       prepare(db, "DELETE FROM " + schema + ".outbox WHERE sequence <= ?1", error);
                   if (!erase || sqlite3_bind_int64(erase.get(), 1, lastSequence) != SQLITE_OK ||
                       sqlite3_step(erase.get()) != SQLITE_DONE) {
                       error = errorOf(db);
                       return false;
                   }
                   return true;
               }) &&
           batch.commit();
}

bool Outbox::requeueRefused()
{
    // Nearly always there are none: a start then spends no synced commit on them.
    const std::optional<Refusals> kept = refusals();
    if (!kept || kept->count == 0)
        return kept.has_value();
    RecordDatabases::Batch batch = databases_.startBatch(HistoryDatabaseAlias());
    return batch.isActive() &&
           databases_.runSql(HistoryDatabaseAlias(),
                             [](sqlite3* db, const QByteArray& schema, QString& error) {
                                 return execute(db,
                                                "INSERT INTO " + schema + ".outbox(sequence, " +
                                                    Columns + ") SELECT sequence, " + Columns +
                                                    " FROM " + schema + ".refused; DELETE FROM " +
                                                    schema + ".refused",
                                                error);
                             }) &&
           batch.commit();
}

std::optional<Refusals> Outbox::refusals() const
{
    Refusals refusals;
    const bool read = databases_.readSql(
        HistoryDatabaseAlias(), [&](sqlite3* db, const QByteArray& schema, QString& error) {
            Statement select =
                prepare(db,
                        "SELECT count(*), (SELECT reason FROM " + schema +
                            ".refused ORDER BY sequence LIMIT 1) FROM " + schema + ".refused",
                        error);
            if (!select || sqlite3_step(select.get()) != SQLITE_ROW) {
                error = errorOf(db);
                return false;
            }
            refusals.count = sqlite3_column_int64(select.get(), 0);
            refusals.firstReason = columnString(select.get(), 1);
            return true;
        });
    return read ? std::optional<Refusals>(std::move(refusals)) : std::nullopt;
}

} // namespace quorvel
