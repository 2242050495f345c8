#include "RecordFacts.h"

#include "storage/DatabaseSchemas.h"
#include "storage/Ledger.h"
#include "storage/Outbox.h"
#include "storage/RecordDatabases.h"
#include "storage/RecordSqlite.h"
#include "storage/Statement.h"

#include <QCryptographicHash>
#include <QList>
#include <QSet>
#include <algorithm>
#include <utility>

namespace quorvel {

using namespace records;

namespace {

// A ledger record as the ledger stores it, with its identity.
struct StoredRecord
{
    QByteArray id;
    LedgerRecord record;
};

constexpr char RecordColumns[] =
    "rowid, \"日期\", \"机器号\", \"金额2\", \"管理员\", \"收费方式\", \"实际收费\"";

// Reads the ledger's records in the order `order` gives, each with its identity, except
// those whose identity `marked` holds. `whole` false reads the identities alone; reading
// only the identities of records already dealt with spares making their texts and times.
bool readLedger(sqlite3* db, const QByteArray& ledger, const QByteArray& order, bool whole,
                QList<StoredRecord>& read, QString& error, const QSet<QByteArray>& marked = {})
{
    return Statement::query(
        db, "SELECT " + QByteArray(RecordColumns) + " FROM " + ledger + ".records " + order, {},
        error, [&](const Statement& row) {
            StoredRecord stored;
            stored.id = RecordFacts::idOf(row.int64(0), row.utf8(1), row.utf8(2));
            if (marked.contains(stored.id))
                return;
            if (whole) {
                LedgerRecord& record = stored.record;
                record.date = row.dateTime(1);
                record.machine = row.text(2);
                record.amount = StoredMoney::of(row.real(3));
                record.operatorName = row.text(4);
                record.chargeWay = row.text(5);
                record.actualCharge = StoredMoney::of(row.real(6));
            }
            read.append(std::move(stored));
        });
}

// Marks each record dealt with; `queued` receives those that were not marked before.
bool mark(sqlite3* db, const QByteArray& history, const QList<StoredRecord>& records,
          QString& error, QList<const StoredRecord*>* queued = nullptr)
{
    Statement insert = Statement::prepare(
        db, "INSERT OR IGNORE INTO " + history + ".record_facts(id) VALUES(:id)", error);
    if (!insert)
        return false;
    for (const StoredRecord& stored : records) {
        if (!insert.bind(":id", QString::fromLatin1(stored.id)) || !insert.run(error))
            return false;
        if (queued && sqlite3_changes(db) > 0)
            queued->append(&stored);
    }
    return true;
}

} // namespace

QByteArray RecordFacts::table()
{
    return "CREATE TABLE record_facts(id TEXT PRIMARY KEY) WITHOUT ROWID";
}

QByteArray RecordFacts::idOf(qint64 rowid, QByteArrayView date, QByteArrayView machine)
{
    // The rowid is the record's place in the ledger, which no later booking moves; the time
    // and machine tell it from the record that had that place before the last collection,
    // or in a ledger made anew. Its amounts are left out: a record changed by hand in the
    // file stays the fact the head office already holds.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData("ledger record\x1f");
    hash.addData(QByteArray::number(rowid));
    hash.addData("\x1f");
    hash.addData(date);
    hash.addData("\x1f");
    hash.addData(machine);
    return hash.result().first(16).toHex();
}

QByteArray RecordFacts::ledgerSchema() const
{
    return databases_.commitTogether(LedgerDatabaseAlias(), HistoryDatabaseAlias())
               ? databases_.sqlSchema(LedgerDatabaseAlias())
               : QByteArray();
}

bool RecordFacts::hasTable() const
{
    bool found = false;
    const bool read = databases_.readSql(
        HistoryDatabaseAlias(), [&](sqlite3* db, const QByteArray& schema, QString& error) {
            return Statement::query(db,
                                    "SELECT count(*) FROM " + schema +
                                        ".sqlite_master WHERE type = 'table' AND name = "
                                        "'record_facts'",
                                    {}, error,
                                    [&](const Statement& row) { found = row.int64(0) > 0; });
        });
    return read && found;
}

bool RecordFacts::takeNewest()
{
    const QByteArray ledger = ledgerSchema();
    if (ledger.isEmpty())
        return false;
    QList<StoredRecord> newest;
    QList<const StoredRecord*> unmarked;
    return databases_.runSql(HistoryDatabaseAlias(), [&](sqlite3* db, const QByteArray& schema,
                                                         QString& error) {
        return readLedger(db, ledger, "ORDER BY rowid DESC LIMIT 1", true, newest, error) &&
               mark(db, schema, newest, error, &unmarked);
    }) && std::all_of(unmarked.cbegin(), unmarked.cend(), [this](const StoredRecord* stored) {
               return outbox_.queue(OutgoingFact::ofRecord(stored->record, stored->id));
           });
}

bool RecordFacts::catchUp()
{
    const QByteArray ledger = ledgerSchema();
    if (!outbox_.isQueueing() || ledger.isEmpty() || !hasTable())
        return true;
    QList<StoredRecord> missing;
    QList<const StoredRecord*> unmarked;
    return databases_.runSql(HistoryDatabaseAlias(), [&](sqlite3* db, const QByteArray& schema,
                                                         QString& error) {
        QSet<QByteArray> marked;
        return Statement::query(
                   db, "SELECT id FROM " + schema + ".record_facts", {}, error,
                   [&](const Statement& row) { marked.insert(row.utf8(0).toByteArray()); }) &&
               readLedger(db, ledger, "ORDER BY rowid", true, missing, error, marked) &&
               mark(db, schema, missing, error, &unmarked);
    }) && std::all_of(unmarked.cbegin(), unmarked.cend(), [this](const StoredRecord* stored) {
               return outbox_.queue(OutgoingFact::ofRecord(stored->record, stored->id));
           });
}

bool RecordFacts::catchUpNow()
{
    if (!outbox_.isQueueing() || ledgerSchema().isEmpty() ||
        !databases_.isDatabaseOpen(HistoryDatabaseAlias()))
        return true;
    RecordDatabases::Batch batch = databases_.startBatch(HistoryDatabaseAlias());
    return batch.isActive() && catchUp() && batch.commit();
}

bool RecordFacts::forget()
{
    return !hasTable() ||
           databases_.runSql(
               HistoryDatabaseAlias(), [](sqlite3* db, const QByteArray& schema, QString& error) {
                   return execute(db, "DELETE FROM " + schema + ".record_facts", error);
               });
}

} // namespace quorvel
