/*
 * Turns the history store's shifts, takings, branch rows and log entries into a HistoryReport of
 * plain strings, one factory per tab. Each factory fixes the titles, number columns and print
 * widths through the private constructor, then appends rows. The factories with money add a "合计"
 * row last through appendTotal, summing as they go. The log factories record red rows and the mark
 * row by index. recordCount and csv read that finished state, and the table model reads it for
 * display.
 */
#include "HistoryReport.h"

#include "accounting/CsvWriter.h"

namespace quorvel {
namespace {

// Shared by shift end times and log entry times, so both sort as text in date order.
const QString TimeForm = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QString countText(qint64 count)
{
    return QString::number(count);
}

} // namespace

const QString& HistoryReport::ChangedMark()
{
    // Built once on the first call and returned by reference to every caller.
    static const QString mark = QStringLiteral("操作记录在此之后被改动过");
    return mark;
}

// Private: reports come only from the factories, which fill rows_ and the row indexes.
HistoryReport::HistoryReport(QStringList titles, QList<int> numberColumns, QList<int> printWidths)
    : titles_(std::move(titles)), numberColumns_(std::move(numberColumns)),
      printWidths_(std::move(printWidths))
{}

HistoryReport HistoryReport::ofShifts(const QList<Shift>& shifts)
{
    HistoryReport report({QStringLiteral("交班时间"), QStringLiteral("操作员"),
                          QStringLiteral("笔数"), QStringLiteral("总额"), QStringLiteral("实收")},
                         {2, 3, 4}, {480, 340, 220, 340, 340});
    qint64 count = 0;
    MoneySum total;
    MoneySum actualTotal;
    for (const Shift& shift : shifts) {
        // A shift is shown by its end time, "to".
        report.rows_.append({shift.to.toString(TimeForm), shift.operatorName,
                             countText(shift.recordCount), shift.total.text(),
                             shift.actualTotal.text()});
        count += shift.recordCount;
        total.add(shift.total);
        actualTotal.add(shift.actualTotal);
    }
    // Appended after every shift row, so for 12 shifts the total row is row 12.
    report.appendTotal(count, total, actualTotal);
    return report;
}

HistoryReport HistoryReport::ofTakings(const QString& firstTitle, const QList<TakingsRow>& takings)
{
    HistoryReport report(
        {firstTitle, QStringLiteral("笔数"), QStringLiteral("总额"), QStringLiteral("实收")},
        {1, 2, 3}, {560, 260, 380, 380});
    qint64 count = 0;
    MoneySum total;
    MoneySum actualTotal;
    for (const TakingsRow& row : takings) {
        report.rows_.append(
            {row.label, countText(row.count), row.total.text(), row.actualTotal.text()});
        count += row.count;
        total.add(row.total);
        actualTotal.add(row.actualTotal);
    }
    report.appendTotal(count, total, actualTotal);
    return report;
}

HistoryReport HistoryReport::ofBranches(const QList<BranchTakings>& takings)
{
    HistoryReport report({QStringLiteral("分店"), QStringLiteral("日期"), QStringLiteral("笔数"),
                          QStringLiteral("总额"), QStringLiteral("实收")},
                         {2, 3, 4}, {340, 520, 200, 330, 330});
    qint64 count = 0;
    MoneySum total;
    MoneySum actualTotal;
    for (const BranchTakings& row : takings) {
        report.rows_.append({row.branch, row.takings.label, countText(row.takings.count),
                             row.takings.total.text(), row.takings.actualTotal.text()});
        count += row.takings.count;
        total.add(row.takings.total);
        actualTotal.add(row.takings.actualTotal);
    }
    report.appendTotal(count, total, actualTotal);
    return report;
}

HistoryReport HistoryReport::ofBranchLogs(const QList<BranchLog>& logs)
{
    HistoryReport report({QStringLiteral("分店"), QStringLiteral("操作记录条数"),
                          QStringLiteral("总店保存的操作记录")},
                         {1}, {340, 300, 600});
    for (const BranchLog& log : logs) {
        // Taken before the append, rowCount() is the index this row is about to get; a broken
        // third log puts 2 in redRows_.
        if (log.brokenFrom > 0)
            report.redRows_.append(report.rowCount());
        report.rows_.append({log.branch, countText(log.entries),
                             log.brokenFrom > 0
                                 ? QStringLiteral("第%1条起不完整").arg(log.brokenFrom)
                                 : QStringLiteral("完整")});
    }
    return report;
}

HistoryReport HistoryReport::ofEntries(const QList<LoggedEntry>& entries, const ChainCheck& chain)
{
    HistoryReport report({QStringLiteral("时间"), QStringLiteral("操作员"), QStringLiteral("操作"),
                          QStringLiteral("机器"), QStringLiteral("内容")},
                         {}, {420, 280, 240, 200, 860});
    for (const LoggedEntry& logged : entries) {
        const AuditEntry& entry = logged.entry;
        // The entry numbered lastGoodEntry is the last one the chain still vouches for; the mark
        // is placed only when the chain is broken.
        const bool lastGood = !chain.intact && logged.number == chain.lastGoodEntry;
        if (lastGood) {
            // Newest first: the entries above the mark are those written after it.
            report.markRow_ = report.rowCount();
            // Both the mark and the entry below it are red. For entries 5, 4, 3 with lastGoodEntry
            // 3, rows 0 and 1 hold entries 5 and 4, the mark is row 2 and entry 3 is row 3, so
            // rows 2 and 3 are red.
            report.redRows_.append({report.markRow_, report.markRow_ + 1});
            report.rows_.append({ChangedMark(), QString(), QString(), QString(), QString()});
        }
        report.rows_.append({entry.time.toString(TimeForm), entry.operatorName, entry.action,
                             entry.machine, entry.details});
    }
    // Broken from the first entry on: the mark goes below it, the oldest row.
    if (!chain.intact && chain.lastGoodEntry == 0 && !entries.isEmpty() &&
        entries.constLast().number == 1) {
        report.markRow_ = report.rowCount();
        report.redRows_.append(report.markRow_);
        report.rows_.append({ChangedMark(), QString(), QString(), QString(), QString()});
    }
    return report;
}

HistoryReport HistoryReport::emptyLike(const HistoryReport& report)
{
    // Copies the column setup alone: no rows, no red rows, and totalRow_ and markRow_ stay -1.
    return HistoryReport(report.titles_, report.numberColumns_, report.printWidths_);
}

bool HistoryReport::isNumberColumn(int column) const
{
    return numberColumns_.contains(column);
}

int HistoryReport::recordCount() const
{
    // 10 shifts plus the total give 11 rows and a count of 10; 3 entries plus a mark give 3.
    return rowCount() - (totalRow_ >= 0 ? 1 : 0) - (markRow_ >= 0 ? 1 : 0);
}

QByteArray HistoryReport::csv() const
{
    CsvWriter csv;
    for (const QString& title : titles_)
        csv.field(title);
    csv.endLine();
    for (int row = 0; row < rowCount(); ++row) {
        for (int column = 0; column < columnCount(); ++column)
            csv.field(rows_[row][column], isNumberColumn(column) && row != markRow_);
        csv.endLine();
    }
    return csv.bytes();
}

void HistoryReport::appendTotal(qint64 count, const MoneySum& total, const MoneySum& actualTotal)
{
    // Set before the append, so it equals the new row's index.
    totalRow_ = rowCount();
    QStringList row(columnCount());
    row[0] = QStringLiteral("合计");
    // Count, total and actual total are the last three columns in every report that has a total: 5
    // columns put them at 2, 3 and 4. QStringList(n) leaves every other cell empty.
    row[columnCount() - 3] = countText(count);
    row[columnCount() - 2] = total.text();
    row[columnCount() - 1] = actualTotal.text();
    rows_.append(row);
}

} // namespace quorvel
