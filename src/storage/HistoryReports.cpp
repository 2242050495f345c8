#include "HistoryReports.h"

#include "storage/DatabaseSchemas.h"
#include "storage/GroupSums.h"
#include "storage/RecordDatabases.h"
#include "storage/Statement.h"
#include "storage/StoredDateTime.h"

#include <QByteArrayView>
#include <QStringList>
#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace quorvel {

using namespace records;

namespace {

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
    QByteArray sql = "SELECT " + key + ", " + GroupSums::archiveColumns() + " FROM " + history +
                     ".records WHERE \"日期\" >= ?1 AND \"日期\" < ?2 GROUP BY 1";
    if (!ledger.isEmpty())
        sql += " UNION ALL SELECT " + key + ", " + GroupSums::ledgerColumns() + " FROM " + ledger +
               ".records WHERE \"日期\" >= ?1 AND \"日期\" < ?2 GROUP BY 1";
    return sql;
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
            return GroupSums::registerMoneyUnits(db, error) &&
                   Statement::query(
                       db, groupedTakings(schema, ledger, key), periodBounds(from, to), error,
                       [&](const Statement& row) { groups[row.text(0)].add(GroupSums::of(row)); });
        });
    return read ? std::optional(std::move(groups)) : std::nullopt;
}

} // namespace

QList<QByteArray> HistoryReports::indexes()
{
    return {
        // The reports read the archive by date; an index holding every column they sum
        // spares them the records themselves.
        "CREATE INDEX records_by_date ON records(\"日期\", \"金额万分数\", \"实收万分数\", "
        "\"金额2\", \"实际收费\")",
        "CREATE INDEX log_by_time ON log(time)",
        "CREATE INDEX shifts_by_end ON shifts(end)",
    };
}

std::optional<QList<Shift>> HistoryReports::shifts(QDate from, QDate to) const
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

std::optional<QList<TakingsRow>> HistoryReports::takings(QDate from, QDate to,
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

std::optional<QList<TakingsRow>> HistoryReports::takingsByMachine(QDate from, QDate to) const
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

std::optional<QList<TakingsRow>> HistoryReports::takingsByOperator(QDate from, QDate to) const
{
    const auto operators = grouped(databases_, "\"管理员\"", from, to);
    if (!operators)
        return std::nullopt;
    QList<TakingsRow> rows;
    for (const auto& [name, sums] : *operators)
        rows.append({name, QDate(), sums.count, sums.total, sums.actualTotal});
    return rows;
}

std::optional<QList<LoggedEntry>> HistoryReports::entries(QDate from, QDate to) const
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

} // namespace quorvel
