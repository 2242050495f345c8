/*
 * Keeps the facts bound for the head office in the history file's outbox table, and the facts it
 * refused in a refused table with the same columns plus a reason. queue appends a fact while
 * queueing is on, and oldest hands out the lowest sequences first. remove drops everything up to
 * the last sequence sent, after copying the refused ones aside, and requeueRefused puts those back
 * under their old sequences; each of these two runs in a batch of its own. Reads give nothing when
 * the file cannot be read.
 */
#include "Outbox.h"

#include "storage/DatabaseSchemas.h"
#include "storage/Ledger.h"
#include "storage/RecordDatabases.h"
#include "storage/RecordSqlite.h"
#include "storage/SqlTable.h"
#include "storage/Statement.h"
#include "storage/StoredDateTime.h"

#include <QRandomGenerator>
#include <array>

namespace quorvel {

using namespace records;

namespace {

// The columns of a fact, as the outbox and the refused facts keep it.
QList<SqlColumn> factColumns()
{
    // Both tables are built from this one list, which lets remove and requeueRefused copy rows
    // between them by the outbox's column names; a column added here reaches both.
    return {{"kind", "INTEGER NOT NULL"},
            {"id", "TEXT NOT NULL"},
            {"time", "TEXT"},
            {"since", "TEXT"},
            {"number", "INTEGER"},
            {"count", "INTEGER"},
            {"machine", "TEXT"},
            {"operator", "TEXT"},
            {"amount", "TEXT"},
            {"actual", "TEXT"},
            {"label", "TEXT"},
            {"details", "TEXT"},
            {"hash", "TEXT"},
            {"previous", "TEXT"}};
}

// AUTOINCREMENT: a sequence once sent is never given to a later fact, even when the newest
// facts were removed.
const SqlTable& outboxTable()
{
    static const SqlTable table(
        "outbox",
        QList<SqlColumn>{{"sequence", "INTEGER PRIMARY KEY AUTOINCREMENT"}} + factColumns());
    return table;
}

// The sequence the fact had in the outbox, so that it goes back to its place.
const SqlTable& refusalsTable()
{
    // A plain INTEGER PRIMARY KEY, not AUTOINCREMENT: the value is copied in from the outbox
    // rather than newly assigned.
    static const SqlTable table("refused", QList<SqlColumn>{{"sequence", "INTEGER PRIMARY KEY"}} +
                                               factColumns() +
                                               QList<SqlColumn>{{"reason", "TEXT NOT NULL"}});
    return table;
}

bool bindFact(Statement& statement, const OutgoingFact& fact)
{
    // Binds by name, so this order need not follow the columns; ids and hashes are bytes turned
    // into text as Latin-1, and the first bind that fails stops the rest and makes the call false.
    return statement.bind(":kind", static_cast<qint64>(fact.kind)) &&
           statement.bind(":id", QString::fromLatin1(fact.id)) &&
           statement.bind(":time", StoredDateTime::textOf(fact.time)) &&
           statement.bind(":since", StoredDateTime::textOf(fact.since)) &&
           statement.bind(":number", fact.number) && statement.bind(":count", fact.count) &&
           statement.bind(":machine", fact.machine) &&
           statement.bind(":operator", fact.operatorName) &&
           statement.bind(":amount", fact.amount) && statement.bind(":actual", fact.actual) &&
           statement.bind(":label", fact.label) && statement.bind(":details", fact.details) &&
           statement.bind(":hash", QString::fromLatin1(fact.hash)) &&
           statement.bind(":previous", QString::fromLatin1(fact.previous));
}

// Where each column of a fact stands in the rows of a query, found once by name.
struct FactColumnsAt
{
    // Looks each column up by name once per statement, so factOf can read every row by index
    // whatever order the select lists them in.
    explicit FactColumnsAt(const Statement& rows)
        : sequence(rows.column("sequence")), kind(rows.column("kind")), id(rows.column("id")),
          time(rows.column("time")), since(rows.column("since")), number(rows.column("number")),
          count(rows.column("count")), machine(rows.column("machine")),
          operatorName(rows.column("operator")), amount(rows.column("amount")),
          actual(rows.column("actual")), label(rows.column("label")),
          details(rows.column("details")), hash(rows.column("hash")),
          previous(rows.column("previous"))
    {}

    [[nodiscard]] OutgoingFact factOf(const Statement& row) const
    {
        OutgoingFact fact;
        fact.sequence = row.int64(sequence);
        fact.kind = static_cast<OutgoingFact::Kind>(row.int64(kind));
        fact.id = row.utf8(id).toByteArray();
        fact.time = row.dateTime(time);
        fact.since = row.dateTime(since);
        fact.number = row.int64(number);
        fact.count = row.int64(count);
        fact.machine = row.text(machine);
        fact.operatorName = row.text(operatorName);
        fact.amount = row.text(amount);
        fact.actual = row.text(actual);
        fact.label = row.text(label);
        fact.details = row.text(details);
        fact.hash = row.utf8(hash).toByteArray();
        fact.previous = row.utf8(previous).toByteArray();
        return fact;
    }

    int sequence, kind, id, time, since, number, count, machine, operatorName, amount, actual,
        label, details, hash, previous;
};

} // namespace

QByteArray OutgoingFact::newId()
{
    // Sixteen random bytes from the system generator, filled as four 32-bit words in one call and
    // written as 32 lowercase hex characters.
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char*>(words.data()), sizeof(words)).toHex();
}

OutgoingFact OutgoingFact::ofRecord(const LedgerRecord& record, const QByteArray& id)
{
    // Only a record's own fields are set; number, count, since, details, hash and previous keep
    // OutgoingFact's defaults, and both amounts become the text the ledger shows.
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

QByteArray Outbox::table()
{
    // A new file's table; an older file gains it step by step as it opens (HistorySchema).
    return outboxTable().create();
}

void Outbox::setQueueing(bool queueing)
{
    // Only a switch from off to on counts as starting: calling with true while already queueing
    // does not catch up again.
    const bool starting = queueing && !queueing_;
    queueing_ = queueing;
    // What the branch booked is what the head office gets. One that cannot be caught up
    // now is at the history's next opening, and at the latest by the collection.
    if (starting)
        std::ignore = recordFacts_.catchUpNow();
}

QByteArray Outbox::refusedTable()
{
    return refusalsTable().create();
}

bool Outbox::queue(const OutgoingFact& fact)
{
    // When queueing is off the fact is not stored, and true is returned as if it had been.
    if (!queueing_)
        return true;
    return databases_.runSql(
        HistoryDatabaseAlias(), [&](sqlite3* db, const QByteArray& schema, QString& error) {
            Statement insert =
                Statement::prepare(db, outboxTable().insert(schema, {"sequence"}), error);
            return insert && bindFact(insert, fact) && insert.run(error);
        });
}

std::optional<QList<OutgoingFact>> Outbox::oldest(int limit) const
{
    QList<OutgoingFact> facts;
    const bool read = databases_.readSql(
        HistoryDatabaseAlias(), [&](sqlite3* db, const QByteArray& schema, QString& error) {
            Statement select = Statement::prepare(
                db, outboxTable().select(schema) + " ORDER BY sequence LIMIT :limit", error);
            // If the prepare, the bind or any row fails, the call gives nothing rather than a
            // partial list.
            if (!select || !select.bind(":limit", limit))
                return false;
            const FactColumnsAt at(select);
            return select.forEachRow(error,
                                     [&](const Statement& row) { facts.append(at.factOf(row)); });
        });
    return read ? std::optional<QList<OutgoingFact>>(std::move(facts)) : std::nullopt;
}

std::optional<qint64> Outbox::pendingCount() const
{
    qint64 count = 0;
    const bool read = databases_.readSql(
        HistoryDatabaseAlias(), [&](sqlite3* db, const QByteArray& schema, QString& error) {
            // count(*) yields exactly one row even for an empty outbox, so count is always set
            // when the read succeeds.
            return Statement::query(db, "SELECT count(*) FROM " + outboxTable().in(schema), {},
                                    error, [&](const Statement& row) { count = row.int64(0); });
        });
    return read ? std::optional<qint64>(count) : std::nullopt;
}

bool Outbox::remove(qint64 lastSequence, const QList<Refusal>& refused)
{
    // The copies into refused and the delete commit together: a fact cannot leave the outbox
    // without its refusal being kept.
    RecordDatabases::Batch batch = databases_.startBatch(HistoryDatabaseAlias());
    return batch.isActive() &&
           databases_.runSql(
               HistoryDatabaseAlias(),
               [&](sqlite3* db, const QByteArray& schema, QString& error) {
                   // The refused table holds the outbox's columns and the reason.
                   const QByteArray columns = outboxTable().columns();
                   Statement keep = Statement::prepare(
                       db,
                       "INSERT INTO " + refusalsTable().in(schema) + '(' + columns +
                           ", reason) SELECT " + columns + ", :reason FROM " +
                           outboxTable().in(schema) + " WHERE sequence = :sequence",
                       error);
                   if (!keep)
                       return false;
                   // The copies run before the delete below, while the refused rows still exist. A
                   // sequence absent from the outbox copies nothing; one listed twice breaks
                   // refused's primary key, so the call fails and commit is skipped.
                   for (const Refusal& refusal : refused) {
                       if (!keep.bind(":sequence", refusal.sequence) ||
                           !keep.bind(":reason", refusal.reason) || !keep.run(error))
                           return false;
                   }
                   // Everything up to lastSequence goes, accepted or refused: with 5, 6 and 7 sent
                   // and 6 refused, lastSequence 7 leaves 6 only in refused and the outbox holding
                   // 8 onward.
                   Statement erase = Statement::prepare(
                       db, "DELETE FROM " + outboxTable().in(schema) + " WHERE sequence <= :last",
                       error);
                   return erase && erase.bind(":last", lastSequence) && erase.run(error);
               }) &&
           batch.commit();
}

bool Outbox::requeueRefused()
{
    // Nearly always there are none: a start then spends no synced commit on them.
    const std::optional<Refusals> kept = refusals();
    // A failed read gives false; an empty refused table gives true without starting a batch.
    if (!kept || kept->count == 0)
        return kept.has_value();
    RecordDatabases::Batch batch = databases_.startBatch(HistoryDatabaseAlias());
    return batch.isActive() &&
           databases_.runSql(HistoryDatabaseAlias(),
                             [](sqlite3* db, const QByteArray& schema, QString& error) {
                                 const QByteArray columns = outboxTable().columns();
                                 // Both statements run in one execute inside the batch: the facts
                                 // reappear under their old sequences, ahead of newer facts in
                                 // oldest's order, and refused is emptied in the same commit.
                                 return execute(db,
                                                "INSERT INTO " + outboxTable().in(schema) + '(' +
                                                    columns + ") SELECT " + columns + " FROM " +
                                                    refusalsTable().in(schema) + "; DELETE FROM " +
                                                    refusalsTable().in(schema),
                                                error);
                             }) &&
           batch.commit();
}

std::optional<Refusals> Outbox::refusals() const
{
    Refusals refusals;
    const bool read = databases_.readSql(
        HistoryDatabaseAlias(), [&](sqlite3* db, const QByteArray& schema, QString& error) {
            const QByteArray refused = refusalsTable().in(schema);
            // One row always comes back: the count, and the reason of the lowest refused sequence,
            // which is NULL when the count is 0.
            return Statement::query(db,
                                    "SELECT count(*), (SELECT reason FROM " + refused +
                                        " ORDER BY sequence LIMIT 1) FROM " + refused,
                                    {}, error, [&](const Statement& row) {
                                        refusals.count = row.int64(0);
                                        refusals.firstReason = row.text(1);
                                    });
        });
    return read ? std::optional<Refusals>(std::move(refusals)) : std::nullopt;
}

} // namespace quorvel
