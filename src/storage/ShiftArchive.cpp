/*
 * Carries out a collection's part in the history: archive numbers the new shift from the last
 * shift row, sums and copies every ledger record into the history under that number, writes the
 * "收帐" audit entry, stores the shift row with that entry's link, and queues the shift's fact in
 * the outbox. The audit write sits between the two runSql calls because the shift row needs the
 * number and hash that write returns. Any failing step gives nullopt.
 */
#include "ShiftArchive.h"

#include "storage/AuditLog.h"
#include "storage/DatabaseSchemas.h"
#include "storage/GroupSums.h"
#include "storage/Outbox.h"
#include "storage/RecordDatabases.h"
#include "storage/SqlTable.h"
#include "storage/Statement.h"
#include "storage/StoredDateTime.h"

namespace quorvel {

using namespace records;

namespace {

// A row per collection, with the newest entry of the log it saw.
const SqlTable& shiftsTable()
{
    static const SqlTable table("shifts", {{"number", "INTEGER PRIMARY KEY"},
                                           {"start", "TEXT"},
                                           {"end", "TEXT"},
                                           {"operator", "TEXT"},
                                           {"records", "INTEGER"},
                                           {"total", "TEXT"},
                                           {"actual", "TEXT"},
                                           {"last_entry", "INTEGER"},
                                           {"last_hash", "BLOB"}});
    return table;
}

// The fact of a shift, as the head office is sent it.
OutgoingFact factOf(const Shift& shift)
{
    OutgoingFact fact;
    fact.kind = OutgoingFact::Kind::Shift;
    fact.id = OutgoingFact::newId();
    fact.time = shift.to;
    fact.since = shift.from;
    fact.number = shift.number;
    fact.count = shift.recordCount;
    fact.operatorName = shift.operatorName;
    // Totals go out as MoneySum's text, the same form the shift row stores.
    fact.amount = shift.total.text();
    fact.actual = shift.actualTotal.text();
    return fact;
}

} // namespace

QByteArray ShiftArchive::table()
{
    // With no schema the statement makes the table in the connection's main file, as "CREATE TABLE
    // shifts(number INTEGER PRIMARY KEY, start TEXT, …)".
    return shiftsTable().create();
}

std::optional<Shift> ShiftArchive::archive(const QString& operatorName, const QDateTime& now)
{
    const QByteArray ledger = databases_.sqlSchema(LedgerDatabaseAlias());
    // With no ledger schema there is nothing to read from, so nothing is counted or written.
    if (ledger.isEmpty())
        return std::nullopt;
    Shift shift;
    shift.to = now;
    shift.operatorName = operatorName;
    const bool counted = databases_.runSql(
        HistoryDatabaseAlias(), [&](sqlite3* db, const QByteArray& schema, QString& error) {
            // money_units, which the copy below calls, has to be registered on this connection
            // before that statement is prepared.
            if (!GroupSums::registerMoneyUnits(db, error))
                return false;
            QByteArray previousEnd;
            QByteArray firstRecord;
            if (!Statement::query(db,
                                  "SELECT number, end FROM " + shiftsTable().in(schema) +
                                      " ORDER BY number DESC LIMIT 1",
                                  {}, error,
                                  [&](const Statement& row) {
                                      shift.number = row.int64(0);
                                      previousEnd = row.utf8(1).toByteArray();
                                  }) ||
                !Statement::query(
                    db, "SELECT \"日期\" FROM " + ledger + ".records ORDER BY rowid LIMIT 1", {},
                    error, [&](const Statement& row) { firstRecord = row.utf8(0).toByteArray(); }))
                return false;
            // With no shift row yet, number stays 0 and previousEnd stays empty, so the first
            // shift is 1; after shift 7 the next is 8.
            ++shift.number;
            // A new shift starts where the last one ended; with none, at the ledger's first record
            // by rowid; if that text is missing or is not a date-time, at the collection time
            // itself.
            shift.from = StoredDateTime::localOf(previousEnd.isEmpty() ? firstRecord : previousEnd);
            if (!shift.from.isValid())
                shift.from = now;
            GroupSums sums;
            // Each row the query gives replaces sums, so the totals are those of the last row
            // read.
            if (!Statement::query(
                    db, "SELECT 0, " + GroupSums::ledgerColumns() + " FROM " + ledger + ".records",
                    {}, error, [&](const Statement& row) { sums = GroupSums::of(row); }))
                return false;
            shift.recordCount = sums.count;
            shift.total = sums.total;
            shift.actualTotal = sums.actualTotal;
            // Copies the ledger's records in rowid order, tagging each with the shift number bound
            // to ?1 as text and adding money_units of its amount and of its charge; a failed copy
            // makes this whole runSql call false, counts included.
            return Statement::runOnce(
                db,
                "INSERT INTO " + schema +
                    ".records(\"日期\", \"机器号\", \"金额2\", \"管理员\", \"收费方式\", "
                    "\"实际收费\", \"班次\", \"金额万分数\", \"实收万分数\") SELECT "
                    "\"日期\", \"机器号\", \"金额2\", \"管理员\", \"收费方式\", "
                    "\"实际收费\", ?1, money_units(\"金额2\"), money_units(\"实际收费\") "
                    "FROM " +
                    ledger + ".records ORDER BY rowid",
                {QString::number(shift.number)}, error);
        });
    if (!counted)
        return std::nullopt;
    // For shift 3 of 12 records the text reads "第3班，12笔，总额", then the total, "，实收" and the actual
    // total.
    const AuditEntry entry{now, operatorName, QStringLiteral("收帐"), QString(),
                           QStringLiteral("第%1班，%2笔，总额%3，实收%4")
                               .arg(shift.number)
                               .arg(shift.recordCount)
                               .arg(shift.total.text(), shift.actualTotal.text())};
    // The shift keeps the newest entry of the log, this collection's own: entries cut off
    // the log's end before it are found missing.
    AuditLog::Link newest;
    // The write fills newest with the new entry's number and hash, which the shift row keeps as
    // last_entry and last_hash.
    if (!log_.write(entry, &newest))
        return std::nullopt;
    const bool kept = databases_.runSql(
        HistoryDatabaseAlias(), [&](sqlite3* db, const QByteArray& schema, QString& error) {
            Statement insert = Statement::prepare(db, shiftsTable().insert(schema), error);
            // Parameters are bound by name, so their order here need not follow the table's
            // columns; && stops at the first refused bind, and the row is then not inserted.
            return insert && insert.bind(":number", shift.number) &&
                   insert.bind(":start", StoredDateTime::textOf(shift.from)) &&
                   insert.bind(":end", StoredDateTime::textOf(shift.to)) &&
                   insert.bind(":operator", shift.operatorName) &&
                   insert.bind(":records", shift.recordCount) &&
                   insert.bind(":total", shift.total.text()) &&
                   insert.bind(":last_entry", newest.number) &&
                   insert.bindBlob(":last_hash", newest.hash) &&
                   insert.bind(":actual", shift.actualTotal.text()) && insert.run(error);
        });
    if (!kept || !outbox_.queue(factOf(shift)))
        return std::nullopt;
    return shift;
}

} // namespace quorvel
