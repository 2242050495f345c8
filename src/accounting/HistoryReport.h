#pragma once

#include "headoffice/BranchReport.h"
#include "storage/HistoryReports.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace quorvel {

// One report of the history window as the texts it shows: column titles, rows, which
// columns hold numbers, the total row and the rows shown in red. Made from what the
// history store reports, without a widget.
class HistoryReport
{
public:
    // What marks the log's entries where its chain no longer holds.
    static const QString& ChangedMark(); // "操作记录在此之后被改动过"

    // "交班记录": one row per shift, then "合计".
    [[nodiscard]] static HistoryReport ofShifts(const QList<Shift>& shifts);
    // "营业统计", "机器", "操作员": one row per day/week/month, machine or operator under
    // `firstTitle`, then "合计".
    [[nodiscard]] static HistoryReport ofTakings(const QString& firstTitle,
                                                 const QList<TakingsRow>& takings);
    // "分店": one row per branch and period, as the head office gives them, then "合计".
    [[nodiscard]] static HistoryReport ofBranches(const QList<BranchTakings>& takings);
    // Beside it, one row per branch: how many entries of its log the head office holds, and
    // "完整" or, in red, "第N条起不完整".
    [[nodiscard]] static HistoryReport ofBranchLogs(const QList<BranchLog>& logs);
    // "操作记录": the entries as given (newest first). When the chain is broken after an
    // entry shown, that entry's row is red and a red row with ChangedMark stands right
    // above it, before the entries that came after it.
    [[nodiscard]] static HistoryReport ofEntries(const QList<LoggedEntry>& entries,
                                                 const ChainCheck& chain);
    // Titles only, no rows: a report that could not be read.
    [[nodiscard]] static HistoryReport emptyLike(const HistoryReport& report);

    [[nodiscard]] const QStringList& titles() const { return titles_; }
    [[nodiscard]] int rowCount() const { return static_cast<int>(rows_.size()); }
    [[nodiscard]] int columnCount() const { return static_cast<int>(titles_.size()); }
    [[nodiscard]] QString text(int row, int column) const { return rows_[row][column]; }
    [[nodiscard]] bool isNumberColumn(int column) const;
    // The rows that are not the total or a mark: what an export counts.
    [[nodiscard]] int recordCount() const;
    // The row "合计", or -1.
    [[nodiscard]] int totalRow() const { return totalRow_; }
    // The row holding ChangedMark, or -1 (none, or the entry is not among the rows).
    [[nodiscard]] int markRow() const { return markRow_; }
    [[nodiscard]] bool isRed(int row) const { return redRows_.contains(row); }
    // Widths of the columns on paper, in tenths of a millimetre.
    [[nodiscard]] const QList<int>& printWidths() const { return printWidths_; }

    // The report as a CSV file (see CsvWriter): titles, then every row as shown.
    [[nodiscard]] QByteArray csv() const;

private:
    HistoryReport(QStringList titles, QList<int> numberColumns, QList<int> printWidths);
    void appendTotal(qint64 count, const MoneySum& total, const MoneySum& actualTotal);

    QStringList titles_;
    QList<int> numberColumns_;
    QList<int> printWidths_;
    QList<QStringList> rows_;
    QList<int> redRows_;
    int totalRow_ = -1;
    int markRow_ = -1;
};

} // namespace quorvel
