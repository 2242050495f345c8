#include "History.h"

#include "storage/DatabaseSchemas.h"
#include "storage/RecordDatabases.h"
#include "storage/RecordSqlite.h"
#include "storage/SqlTable.h"
#include "storage/Statement.h"
#include "storage/StoredDateTime.h"

#include <QCryptographicHash>
#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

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

// What SQL sums of a report give for one group: the count, and each amount as its exact
// count of ten-thousandths when every amount in it could be counted, else as a double.
struct GroupSums
{
    qint64 count = 0;
    MoneySum total;
    MoneySum actualTotal;

    void add(const GroupSums& other)
    {
        count += other.count;
        total.add(other.total);
        actualTotal.add(other.actualTotal);
    }
};

// money_units(amount): the amount's count of ten-thousandths of a yuan as the ledger shows
// it, NULL for none or for an amount that cannot be counted exactly.
void moneyUnits(sqlite3_context* context, int, sqlite3_value** arguments)
{
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto amount = static_cast<float>(sqlite3_value_double(arguments[0]));
    if (const std::optional<std::int64_t> count = MoneySum::tenThousandthsOf(amount))
        sqlite3_result_int64(context, *count);
    else
        sqlite3_result_null(context);
}

bool registerMoneyUnits(sqlite3* db, QString& error)
{
    if (sqlite3_create_function_v2(db, "money_units", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                   nullptr, moneyUnits, nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    error = errorOf(db);
    return false;
}

// A column of counted ten-thousandths, its count of non-blank values, the plain sum, and the
// number of rows, read from four result columns.
MoneySum sumFrom(const Statement& row, int column, qint64 rows)
{
    const qint64 counted = row.int64(column + 1);
    if (counted == rows) {
        // A double holds every whole count of ten-thousandths up to 2^53 exactly.
        const double units = row.real(column);
        if (std::fabs(units) < 9e15)
            return MoneySum::ofTenThousandths(static_cast<std::int64_t>(std::llround(units)));
    }
    return MoneySum::approximately(row.real(column + 2));
}

// The texts of a column that repeat from row to row (operators, actions, machines), each
// made once and shared: years of entries hold a few dozen of them.
class RepeatedTexts
{
public:
    QString of(QByteArrayView utf8)
    {
        for (const auto& [bytes, text] : known_) {
            if (bytes == utf8)
                return text;
        }
        QString text = QString::fromUtf8(utf8);
        if (known_.size() < Limit)
            known_.emplace_back(utf8.toByteArray(), text);
        return text;
    }

private:
    static constexpr std::size_t Limit = 64; // a column of ever new texts is made as it comes
    std::vector<std::pair<QByteArray, QString>> known_;
};

// The date-times of a column where a row often repeats the one before: a shift starts
// when the one before it ended. Each local date-time made costs a look at the time zone.
class RepeatedDateTimes
{
public:
    QDateTime of(const Statement& row, int column)
    {
        const QByteArrayView text = row.utf8(column);
        if (text != lastText_ || lastText_.isNull()) {
            lastText_ = text.toByteArray();
            last_ = StoredDateTime::localOf(text);
        }
        return last_;
    }

private:
    QByteArray lastText_;
    QDateTime last_;
};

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

// The period's bounds as the stored date-times compare: from its first day's start up to,
// not including, the day after its last.
QStringList periodBounds(QDate from, QDate to)
{
    return {from.toString(StoredDateTime::DateForm),
            to.addDays(1).toString(StoredDateTime::DateForm)};
}

// The sums of the records whose date-time lies in the period (?1, ?2), grouped by `key`
// (an expression over the record's columns), from the archive and, when it commits with
// the history, from the ledger.
QByteArray groupedTakings(const QByteArray& history, const QByteArray& ledger,
                          const QByteArray& key)
{
    QByteArray sql = "SELECT " + key +
                     ", count(*), total(\"金额万分数\"), count(\"金额万分数\"), total(\"金额2\"), "
                     "total(\"实收万分数\"), count(\"实收万分数\"), total(\"实际收费\") FROM " +
                     history + ".records WHERE \"日期\" >= ?1 AND \"日期\" < ?2 GROUP BY 1";
    if (!ledger.isEmpty())
        sql += " UNION ALL SELECT " + key +
               ", count(*), total(money_units(\"金额2\")), count(money_units(\"金额2\")), "
               "total(\"金额2\"), total(money_units(\"实际收费\")), "
               "count(money_units(\"实际收费\")), total(\"实际收费\") FROM " +
               ledger + ".records WHERE \"日期\" >= ?1 AND \"日期\" < ?2 GROUP BY 1";
    return sql;
}

GroupSums groupSumsOf(const Statement& row)
{
    GroupSums sums;
    sums.count = row.int64(1);
    sums.total = sumFrom(row, 2, sums.count);
    sums.actualTotal = sumFrom(row, 5, sums.count);
    return sums;
}

QDate periodStart(QDate day, TakingsGrouping grouping)
{
    switch (grouping) {
    case TakingsGrouping::Week:
        return day.addDays(1 - day.dayOfWeek()); // Monday
    case TakingsGrouping::Month:
        return QDate(day.year(), day.month(), 1);
    case TakingsGrouping::Day:
        break;
    }
    return day;
}

QDate nextPeriod(QDate start, TakingsGrouping grouping)
{
    switch (grouping) {
    case TakingsGrouping::Week:
        return start.addDays(7);
    case TakingsGrouping::Month:
        return start.addMonths(1);
    case TakingsGrouping::Day:
        break;
    }
    return start.addDays(1);
}

QString periodLabel(QDate start, TakingsGrouping grouping)
{
    switch (grouping) {
    case TakingsGrouping::Week:
        return start.toString(u"yyyy-MM-dd") + QStringLiteral(" 至 ") +
               start.addDays(6).toString(u"yyyy-MM-dd");
    case TakingsGrouping::Month:
        return start.toString(u"yyyy-MM");
    case TakingsGrouping::Day:
        break;
    }
    return start.toString(u"yyyy-MM-dd");
}

} // namespace

QString History::periodLabelOf(QDate start, TakingsGrouping grouping)
{
    return periodLabel(start, grouping);
}

QString History::fileName()
{
    return HistoryDatabaseFileName();
}

QList<QByteArray> History::tables()
{
    return {
        shiftsTable().create(),
        logTable().create(),
        // The reports read the archive by date; an index holding every column they sum
        // spares them the records themselves.
        "CREATE INDEX records_by_date ON records(\"日期\", \"金额万分数\", \"实收万分数\", "
        "\"金额2\", \"实际收费\")",
        "CREATE INDEX log_by_time ON log(time)",
        "CREATE INDEX shifts_by_end ON shifts(end)",
        Outbox::table(),
        RecordFacts::table(),
        Outbox::refusedTable(),
    };
}

bool History::isOpen() const
{
    return databases_.isDatabaseOpen(HistoryDatabaseAlias());
}

bool History::isWritable() const
{
    return databases_.isDatabaseWritable(HistoryDatabaseAlias());
}

QString History::path() const
{
    return databases_.databasePath(HistoryDatabaseAlias());
}

bool History::write(const AuditEntry& entry)
{
    OutgoingFact written;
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
        written = OutgoingFact::ofEntry(number, entry, previous, hash);
        return true;
    }) && outbox_.queue(written);
}

bool History::append(const AuditEntry& entry)
{
    RecordDatabases::Batch batch = databases_.startBatch(HistoryDatabaseAlias());
    return batch.isActive() && write(entry) && batch.commit();
}

std::optional<Shift> History::archive(const QString& operatorName, const QDateTime& now)
{
    const QByteArray ledger = databases_.sqlSchema(LedgerDatabaseAlias());
    if (ledger.isEmpty())
        return std::nullopt;
    Shift shift;
    shift.to = now;
    shift.operatorName = operatorName;
    const bool counted = databases_.runSql(
        HistoryDatabaseAlias(), [&](sqlite3* db, const QByteArray& schema, QString& error) {
            if (!registerMoneyUnits(db, error))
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
            ++shift.number;
            shift.from = StoredDateTime::localOf(previousEnd.isEmpty() ? firstRecord : previousEnd);
            if (!shift.from.isValid())
                shift.from = now;
            GroupSums sums;
            if (!Statement::query(db,
                                  "SELECT 0, count(*), total(money_units(\"金额2\")), "
                                  "count(money_units(\"金额2\")), total(\"金额2\"), "
                                  "total(money_units(\"实际收费\")), "
                                  "count(money_units(\"实际收费\")), total(\"实际收费\") FROM " +
                                      ledger + ".records",
                                  {}, error,
                                  [&](const Statement& row) { sums = groupSumsOf(row); }))
                return false;
            shift.recordCount = sums.count;
            shift.total = sums.total;
            shift.actualTotal = sums.actualTotal;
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
    const AuditEntry entry{now, operatorName, QStringLiteral("收帐"), QString(),
                           QStringLiteral("第%1班，%2笔，总额%3，实收%4")
                               .arg(shift.number)
                               .arg(shift.recordCount)
                               .arg(shift.total.text(), shift.actualTotal.text())};
    if (!write(entry))
        return std::nullopt;
    // The shift keeps the newest entry of the log, this collection's own: entries cut off
    // the log's end before it are found missing.
    const bool kept = databases_.runSql(
        HistoryDatabaseAlias(), [&](sqlite3* db, const QByteArray& schema, QString& error) {
            qint64 lastEntry = 0;
            QByteArray lastHash;
            if (!Statement::query(db,
                                  "SELECT number, hash FROM " + logTable().in(schema) +
                                      " ORDER BY number DESC LIMIT 1",
                                  {}, error, [&](const Statement& row) {
                                      lastEntry = row.int64(0);
                                      lastHash = row.blob(1);
                                  }))
                return false;
            Statement insert = Statement::prepare(db, shiftsTable().insert(schema), error);
            return insert && insert.bind(":number", shift.number) &&
                   insert.bind(":start", StoredDateTime::textOf(shift.from)) &&
                   insert.bind(":end", StoredDateTime::textOf(shift.to)) &&
                   insert.bind(":operator", shift.operatorName) &&
                   insert.bind(":records", shift.recordCount) &&
                   insert.bind(":total", shift.total.text()) &&
                   insert.bind(":last_entry", lastEntry) &&
                   insert.bindBlob(":last_hash", lastHash) &&
                   insert.bind(":actual", shift.actualTotal.text()) && insert.run(error);
        });
    if (!kept || !outbox_.queue(OutgoingFact::ofShift(shift)))
        return std::nullopt;
    return shift;
}

std::optional<QList<Shift>> History::shifts(QDate from, QDate to) const
{
    QList<Shift> shifts;
    RepeatedDateTimes times;
    RepeatedTexts operators;
    const bool read = databases_.readSql(
        HistoryDatabaseAlias(), [&](sqlite3* db, const QByteArray& schema, QString& error) {
            return Statement::query(
                db,
                "SELECT number, start, end, operator, records, total, actual FROM " + schema +
                    ".shifts WHERE end >= ?1 AND end < ?2 ORDER BY number",
                periodBounds(from, to), error, [&](const Statement& row) {
                    Shift shift;
                    shift.number = row.int64(0);
                    shift.from = times.of(row, 1);
                    shift.to = times.of(row, 2);
                    shift.operatorName = operators.of(row.utf8(3));
                    shift.recordCount = row.int64(4);
                    shift.total = MoneySum::ofText(row.text(5));
                    shift.actualTotal = MoneySum::ofText(row.text(6));
                    shifts.append(shift);
                });
        });
    return read ? std::optional<QList<Shift>>(shifts) : std::nullopt;
}

namespace {

// The sums of the records of the period grouped by `key`, from the archive and from the
// ledger while it commits with the history, as it always does when both are open.
std::optional<std::map<QString, GroupSums>> grouped(const RecordDatabases& databases,
                                                    const QByteArray& key, QDate from, QDate to)
{
    const QByteArray ledger =
        databases.commitTogether(LedgerDatabaseAlias(), HistoryDatabaseAlias())
            ? databases.sqlSchema(LedgerDatabaseAlias())
            : QByteArray();
    std::map<QString, GroupSums> groups;
    const bool read = databases.readSql(
        HistoryDatabaseAlias(), [&](sqlite3* db, const QByteArray& schema, QString& error) {
            return registerMoneyUnits(db, error) &&
                   Statement::query(
                       db, groupedTakings(schema, ledger, key), periodBounds(from, to), error,
                       [&](const Statement& row) { groups[row.text(0)].add(groupSumsOf(row)); });
        });
    return read ? std::optional(std::move(groups)) : std::nullopt;
}

} // namespace

std::optional<QList<TakingsRow>> History::takings(QDate from, QDate to,
                                                  TakingsGrouping grouping) const
{
    const auto days = grouped(databases_, "substr(\"日期\", 1, 10)", from, to);
    if (!days)
        return std::nullopt;
    QList<TakingsRow> rows;
    if (!from.isValid() || !to.isValid() || to < from)
        return rows;
    for (QDate start = periodStart(from, grouping); start <= to;
         start = nextPeriod(start, grouping)) {
        TakingsRow row;
        row.start = start;
        row.label = periodLabel(start, grouping);
        rows.append(row);
    }
    qsizetype index = 0;
    for (const auto& [dayText, sums] : *days) { // in the order of their days
        const QDate day = QDate::fromString(dayText, StoredDateTime::DateForm);
        if (!day.isValid())
            continue;
        while (index + 1 < rows.size() && rows[index + 1].start <= day)
            ++index;
        TakingsRow& row = rows[index];
        row.count += sums.count;
        row.total.add(sums.total);
        row.actualTotal.add(sums.actualTotal);
    }
    return rows;
}

std::optional<QList<TakingsRow>> History::takingsByMachine(QDate from, QDate to) const
{
    const auto machines = grouped(databases_, "\"机器号\"", from, to);
    if (!machines)
        return std::nullopt;
    QList<TakingsRow> rows;
    for (const auto& [machine, sums] : *machines)
        rows.append({machine, QDate(), sums.count, sums.total, sums.actualTotal});
    std::stable_sort(rows.begin(), rows.end(), [](const TakingsRow& a, const TakingsRow& b) {
        return a.actualTotal.value() > b.actualTotal.value();
    });
    return rows;
}

std::optional<QList<TakingsRow>> History::takingsByOperator(QDate from, QDate to) const
{
    const auto operators = grouped(databases_, "\"管理员\"", from, to);
    if (!operators)
        return std::nullopt;
    QList<TakingsRow> rows;
    for (const auto& [name, sums] : *operators)
        rows.append({name, QDate(), sums.count, sums.total, sums.actualTotal});
    return rows;
}

std::optional<QList<LoggedEntry>> History::entries(QDate from, QDate to) const
{
    QList<LoggedEntry> entries;
    RepeatedTexts operators;
    RepeatedTexts actions;
    RepeatedTexts machines;
    // Read backwards along the index by time, which holds the numbers too: no sort of the
    // period's entries in SQL.
    const bool read = databases_.readSql(HistoryDatabaseAlias(), [&](sqlite3* db,
                                                                     const QByteArray& schema,
                                                                     QString& error) {
        return Statement::query(
            db,
            "SELECT number, time, operator, action, machine, details FROM " + schema +
                ".log WHERE time >= ?1 AND time < ?2 ORDER BY time DESC, number DESC",
            periodBounds(from, to), error, [&](const Statement& row) {
                entries.append({row.int64(0),
                                {row.dateTime(1), operators.of(row.utf8(2)),
                                 actions.of(row.utf8(3)), machines.of(row.utf8(4)), row.text(5)}});
            });
    });
    if (!read)
        return std::nullopt;
    // Entries are written in the order of their times, unless the clock was set back.
    const auto newerFirst = [](const LoggedEntry& a, const LoggedEntry& b) {
        return a.number > b.number;
    };
    if (!std::is_sorted(entries.cbegin(), entries.cend(), newerFirst))
        std::sort(entries.begin(), entries.end(), newerFirst);
    return entries;
}

std::optional<LoggedEntry> History::entry(qint64 number) const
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

ChainCheck History::checkChain() const
{
    ChainProgress progress;
    while (!progress.done)
        checkChainStep(progress, -1); // SQLite reads no limit as every row
    return progress.check;
}

void History::checkChainStep(ChainProgress& progress, int entries) const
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

std::optional<QByteArray> History::entryHash(qint64 number) const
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

std::optional<qint64> History::entryCount(qint64 from, qint64 to) const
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
