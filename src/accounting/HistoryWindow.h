#pragma once

#include "accounting/HistoryServices.h"
#include "accounting/HistoryTable.h"
#include "headoffice/BranchTakingsLoader.h"
#include "storage/History.h"

#include <QDialog>
#include <array>
#include <memory>

class QChartView;
class QDateEdit;
class QLabel;
class QPushButton;
class QRadioButton;
class QSplitter;
class QTabWidget;
class QTableView;
class QVBoxLayout;

namespace quorvel {

class TakingsChart;

// "历史帐目": the café's history over a period of days: the shifts, the takings by day,
// week or month with a chart, by machine and by operator, and the log of actions, with
// the place where the log was changed marked in red; for the owner of a chain, the takings
// of every branch from the head office, and whether each branch's log is whole there. Each tab is
// read when it is shown or the period changes; it can be exported and printed.
class HistoryWindow final : public QDialog
{
    Q_OBJECT

public:
    // Branches, after the others, comes with the head office's first answer, unless that
    // says the café's role reads only its own branch; a café outside a chain never has it.
    enum Tab { Shifts, Takings, Machines, Operators, Entries, Branches, TabCount };

    HistoryWindow(HistoryServices services, QWidget* parent);
    ~HistoryWindow() override;

    // Reads the current tab's report again for the period and grouping chosen; "分店" keeps
    // the rows it has when they are for these already.
    void refresh();
    // "导出…": the current tab to a CSV file the operator chooses.
    void exportReport();
    // "打印…": the current tab's printout in the preview.
    void printReport();

    [[nodiscard]] const HistoryReport& report(Tab tab) const { return tables_[tab]->report(); }
    // Whether the head office is being asked for the report over every branch.
    [[nodiscard]] bool readingHeadOffice() const;

private:
    [[nodiscard]] TakingsGrouping grouping() const;
    // The period as a printout's title names it: "2026-11-15 至 2026-12-14".
    [[nodiscard]] QString periodText() const;
    [[nodiscard]] QString tabName(int tab) const;
    // The tab left empty, with the operator told that its report could not be read.
    void showUnreadable(Tab tab);
    void showEntries();
    // The time of the log's entry `number`, from those shown or else from the whole log.
    [[nodiscard]] std::optional<QDateTime> entryTime(qint64 number,
                                                     const QList<LoggedEntry>& shown) const;
    void buildTopRow(QVBoxLayout& column);
    void buildTabs(QVBoxLayout& column);
    void buildButtons(QVBoxLayout& column);
    [[nodiscard]] QWidget* buildBranchPage(QTableView* view);

    // The period and grouping chosen, as the head office is asked for them.
    [[nodiscard]] BranchTakingsRequest branchRequest() const;
    // "分店" shown or its period changed: read again unless its rows are those wanted or
    // they are on their way.
    void showBranches();
    // Asks the head office on the loader's thread; the tab says that it is reading.
    void loadBranches();
    void branchesLoaded(const BranchTakingsResult& result);
    void setBranchNote(const QString& note);

    HistoryServices services_;
    QDateEdit* from_ = nullptr;
    QDateEdit* to_ = nullptr;
    QRadioButton* byDay_ = nullptr;
    QRadioButton* byWeek_ = nullptr;
    QRadioButton* byMonth_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    std::array<HistoryTable*, TabCount> tables_{};
    std::array<QTableView*, TabCount> views_{};
    QChartView* chartView_ = nullptr;
    std::unique_ptr<TakingsChart> chart_;
    QLabel* changedLabel_ = nullptr;
    QLabel* entryLine_ = nullptr;
    QPushButton* exportButton_ = nullptr;
    QPushButton* printButton_ = nullptr;

    enum class BranchState { Unknown, Loading, Rows, Failed };
    QWidget* branchPage_ = nullptr; // in the tabs only while the role reads every branch
    QLabel* branchNote_ = nullptr;
    HistoryTable* branchLogs_ = nullptr; // whether each branch's log is whole there
    QSplitter* branchSplit_ = nullptr;
    std::unique_ptr<TakingsChart> branchChart_;
    BranchState branchState_ = BranchState::Unknown;
    BranchTakingsRequest branchAsked_;
    BranchTakingsRequest branchShown_;
    // Declared last, so that it goes first: no answer reaches a window being taken apart.
    std::unique_ptr<BranchTakingsLoader> branchLoader_;
};

} // namespace quorvel
