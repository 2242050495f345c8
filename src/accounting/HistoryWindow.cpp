/*
 * Builds and runs the history dialog: a top row of from and to date boxes with day, week and month
 * radios, one tab per report, and export, print and close buttons. Every change of date, grouping
 * or tab calls refresh(). refresh() reads only the current tab's report, puts it into that tab's
 * HistoryTable and enables export and print only when the read worked. The log tab also checks the
 * audit chain and marks where it breaks. The branch tab is filled off this thread by
 * BranchTakingsLoader, whose answer adds or removes the page and fills it, while branchState_,
 * branchAsked_ and branchShown_ decide whether showBranches asks again.
 */
#include "HistoryWindow.h"

#include "accounting/CsvExport.h"
#include "accounting/ListReport.h"
#include "accounting/PeriodLabel.h"
#include "accounting/TakingsChart.h"
#include "accounting/TakingsPerBranch.h"
#include "platform/CheckedRadioFocus.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/PageKeys.h"

#include <QButtonGroup>
#include <QChartView>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace quorvel {
namespace {

// Shared by the date boxes and periodText, so a printout's title shows the dates exactly as the
// boxes do.
const QString DateForm = QStringLiteral("yyyy-MM-dd");
// The period at first: the last 30 days, today included.
constexpr int FirstPeriodDays = 30;

// One look per tab. The array is indexed by the Tab value, so the entries must stay in the enum's
// order.
struct TabLook
{
    const char16_t* name;     // the tab's caption
    const char16_t* listName; // the list's objectName
    // Columns past the list keep the view's default width, and the last column is stretched to the
    // edge in any case.
    QList<int> columnWidths;  // on screen, in pixels
};

// Built once, on the first call, as a function-local static. tabLooks()[tab] and tabName(tab) both
// rely on tab being below TabCount.
const std::array<TabLook, HistoryWindow::TabCount>& tabLooks()
{
    static const std::array<TabLook, HistoryWindow::TabCount> looks{
        TabLook{u"交班记录", u"交班记录列表", {150, 110, 70, 100, 100}},
        TabLook{u"营业统计", u"营业统计列表", {190, 70, 100, 100}},
        TabLook{u"机器", u"机器列表", {100, 70, 100, 100}},
        TabLook{u"操作员", u"操作员列表", {140, 70, 100, 100}},
        TabLook{u"操作记录", u"操作记录列表", {150, 100, 80, 60, 300}},
        TabLook{u"分店", u"分店列表", {110, 190, 70, 100, 100}},
    };
    return looks;
}

// A report with the tab's columns but no rows, so a list shows its headers before its first read
// or after a failed one. Takings, Machines and Operators share ofTakings and differ only in the
// first column's title. Entries falls to the default case.
HistoryReport emptyReport(HistoryWindow::Tab tab)
{
    switch (tab) {
    case HistoryWindow::Shifts:
        return HistoryReport::emptyLike(HistoryReport::ofShifts({}));
    case HistoryWindow::Takings:
        return HistoryReport::emptyLike(HistoryReport::ofTakings(QStringLiteral("日期"), {}));
    case HistoryWindow::Machines:
        return HistoryReport::emptyLike(HistoryReport::ofTakings(QStringLiteral("机器号"), {}));
    case HistoryWindow::Operators:
        return HistoryReport::emptyLike(HistoryReport::ofTakings(QStringLiteral("操作员"), {}));
    case HistoryWindow::Branches:
        return HistoryReport::emptyLike(HistoryReport::ofBranches({}));
    default:
        return HistoryReport::ofEntries({}, {});
    }
}

// A list above a chart of what it lists, half each at first: the list's own size hint would
// leave the chart too low for the names under its bars.
QSplitter* listAboveChart(QTableView* view, QChartView* chart)
{
    auto* split = new QSplitter(Qt::Vertical);
    split->addWidget(view);
    // A picture of the list above it, with nothing to operate.
    chart->setFocusPolicy(Qt::NoFocus);
    split->addWidget(chart);
    // Equal stretch makes the two panes grow alike when the window is resized.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    // QSplitter shares the space in proportion to these sizes, so {1, 1} gives each pane half
    // whatever height the splitter gets.
    split->setSizes({1, 1});
    return split;
}

} // namespace

// The widgets are built before any signal is connected, because refresh() reads the date boxes,
// the radios, the tabs and the buttons. The first refresh() at the end fills tab 0, the shifts.
HistoryWindow::HistoryWindow(HistoryServices services, QWidget* parent)
    : QDialog(parent), services_(std::move(services))
{
    setObjectName(QStringLiteral("HistoryWindow"));
    setWindowTitle(QStringLiteral("历史帐目"));
    setModal(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setSizeGripEnabled(true);
    auto* column = new QVBoxLayout(this);
    buildTopRow(*column);
    buildTabs(*column);
    buildButtons(*column);
    CheckedRadioFocus::install(*this);
    resize(900, 640);

    // One handler for the dates and the tab; the radios need their own, below.
    const auto changed = [this] { refresh(); };
    connect(from_, &QDateEdit::dateChanged, this, changed);
    connect(to_, &QDateEdit::dateChanged, this, changed);
    // toggled fires on the radio that loses its check as well as on the one that gains it. Only
    // the checked one refreshes, so a change of grouping reads once.
    for (QRadioButton* button : {byDay_, byWeek_, byMonth_})
        connect(button, &QRadioButton::toggled, this, [this](bool checked) {
            if (checked)
                refresh();
        });
    connect(tabs_, &QTabWidget::currentChanged, this, changed);
    refresh();
    // Without a head office there is no loader, and the branch page is built but never added.
    // showBranches can therefore dereference branchLoader_, since it runs only when that page is a
    // tab.
    if (services_.headOffice) {
        // Asked at once, off this thread, so that the tab is there by the time the owner
        // looks for it; a role that reads only its own branch never gets it.
        branchLoader_ = std::make_unique<BranchTakingsLoader>(*services_.headOffice);
        connect(branchLoader_.get(), &BranchTakingsLoader::loaded, this,
                &HistoryWindow::branchesLoaded);
        loadBranches();
    }
}

// Defined here, where TakingsChart is complete, as the unique_ptr members need in order to delete
// it.
HistoryWindow::~HistoryWindow() = default;

void HistoryWindow::buildTopRow(QVBoxLayout& column)
{
    auto* row = new QHBoxLayout;
    // Taken from the services' clock, so the first period follows that clock.
    const QDate today = services_.clock.now().date();
    const auto dateBox = [this, row](const QString& caption, const QString& name, QDate date) {
        auto* label = new QLabel(caption, this);
        auto* box = new QDateEdit(date, this);
        box->setObjectName(name);
        box->setDisplayFormat(DateForm);
        box->setCalendarPopup(true);
        // A date typed digit by digit is read once it is whole (Enter or leaving the box),
        // not at every digit.
        box->setKeyboardTracking(false);
        label->setBuddy(box);
        row->addWidget(label);
        row->addWidget(box);
        return box;
    };
    // 1 - 30 = -29 days: from 29 days back up to today is 30 days, both ends included.
    from_ = dateBox(QStringLiteral("从："), QStringLiteral("从日期框"),
                    today.addDays(1 - FirstPeriodDays));
    to_ = dateBox(QStringLiteral("到："), QStringLiteral("到日期框"), today);
    row->addSpacing(24);
    // In the group, checking one radio unchecks the other two.
    auto* group = new QButtonGroup(this);
    const auto radio = [this, row, group](const QString& caption, const QString& name) {
        auto* button = new QRadioButton(caption, this);
        button->setObjectName(name);
        group->addButton(button);
        row->addWidget(button);
        return button;
    };
    byDay_ = radio(QStringLiteral("按日"), QStringLiteral("按日单选框"));
    byWeek_ = radio(QStringLiteral("按周"), QStringLiteral("按周单选框"));
    byMonth_ = radio(QStringLiteral("按月"), QStringLiteral("按月单选框"));
    // Checked before the toggled handlers are connected, so building the row reads nothing.
    byDay_->setChecked(true);
    row->addStretch(1);
    column.addLayout(row);
}

void HistoryWindow::buildTabs(QVBoxLayout& column)
{
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("报表标签页"));
    SwitchPagesFromAnyControl(*tabs_);
    // tables_[tab] and views_[tab] are filled for every tab, Branches included, so both can be
    // indexed by Tab.
    for (int tab = 0; tab < TabCount; ++tab) {
        const TabLook& look = tabLooks()[tab];
        // Parented to the window, so it lives even while its page is out of the tabs.
        tables_[tab] = new HistoryTable(emptyReport(static_cast<Tab>(tab)), this);
        auto* view = new QTableView;
        view->setObjectName(QString::fromUtf16(look.listName));
        view->setAccessibleName(QString::fromUtf16(look.name));
        view->setModel(tables_[tab]);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setTabKeyNavigation(false); // Tab goes on to the buttons
        view->verticalHeader()->setDefaultSectionSize(22);
        view->horizontalHeader()->setStretchLastSection(true);
        for (int column = 0; column < look.columnWidths.size(); ++column)
            view->setColumnWidth(column, look.columnWidths[column]);
        views_[tab] = view;

        // Most tabs show the bare list; the cases below wrap it.
        QWidget* page = view;
        if (tab == Takings) {
            chartView_ = new QChartView;
            chartView_->setObjectName(QStringLiteral("营业图表"));
            chartView_->setAccessibleName(QStringLiteral("营业统计图表"));
            chart_ = std::make_unique<TakingsChart>(*chartView_);
            page = listAboveChart(view, chartView_);
            page->setObjectName(QStringLiteral("营业统计分隔条"));
        } else if (tab == Branches) {
            branchPage_ = buildBranchPage(view);
            continue; // added once the head office tells that the role reads every branch
        } else if (tab == Entries) {
            page = new QWidget;
            auto* entries = new QVBoxLayout(page);
            entries->setContentsMargins(0, 0, 0, 0);
            changedLabel_ = new QLabel(page);
            changedLabel_->setObjectName(QStringLiteral("改动标签"));
            changedLabel_->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
            changedLabel_->setWordWrap(true);
            changedLabel_->hide();
            entries->addWidget(changedLabel_);
            entries->addWidget(view);
            // The whole of the entry the operator is on: a long one is cut in its column,
            // and the keyboard reaches no tooltip.
            entryLine_ = new QLabel(page);
            entryLine_->setObjectName(QStringLiteral("详细内容标签"));
            entryLine_->setWordWrap(true);
            entryLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);
            entries->addWidget(entryLine_);
            // Follows the current cell, which the keyboard moves, rather than the selection, so
            // the line shows the row the operator is on.
            connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
                    [this](const QModelIndex& current) {
                        entryLine_->setText(tables_[Entries]->rowText(current.row()));
                    });
        }
        // Pages are added in Tab order, so a page's tab index equals its Tab value for as long as
        // Branches stays last.
        tabs_->addTab(page, QString::fromUtf16(look.name));
    }
    column.addWidget(tabs_, 1);
}

QWidget* HistoryWindow::buildBranchPage(QTableView* view)
{
    // Parented to the window but in no layout. Hidden, it does not draw over the dialog while it
    // is outside the tabs; addTab takes over its visibility.
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("分店页"));
    page->hide();
    auto* branches = new QVBoxLayout(page);
    branches->setContentsMargins(0, 0, 0, 0);
    // Says that the head office is being read, or why it could not be.
    branchNote_ = new QLabel(page);
    branchNote_->setObjectName(QStringLiteral("分店提示标签"));
    branchNote_->setWordWrap(true);
    branchNote_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    branchNote_->setMargin(8);
    branchNote_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    branches->addWidget(branchNote_);
    auto* chartView = new QChartView;
    chartView->setObjectName(QStringLiteral("分店图表"));
    chartView->setAccessibleName(QStringLiteral("分店实收图表"));
    branchChart_ = std::make_unique<TakingsChart>(*chartView);
    branchSplit_ = listAboveChart(view, chartView);
    branchSplit_->setObjectName(QStringLiteral("分店分隔条"));
    // Between the takings and their chart: for each branch, whether the head office holds
    // its log whole, the anchor that the branch itself cannot rewrite.
    branchLogs_ = new HistoryTable(HistoryReport::ofBranchLogs({}), this);
    auto* logs = new QTableView;
    logs->setObjectName(QStringLiteral("分店操作记录列表"));
    logs->setAccessibleName(QStringLiteral("分店操作记录"));
    logs->setModel(branchLogs_);
    logs->setSelectionBehavior(QAbstractItemView::SelectRows);
    logs->setEditTriggers(QAbstractItemView::NoEditTriggers);
    logs->setTabKeyNavigation(false);
    logs->verticalHeader()->setDefaultSectionSize(22);
    logs->horizontalHeader()->setStretchLastSection(true);
    logs->setColumnWidth(0, 110);
    logs->setColumnWidth(1, 110);
    // Put at index 1, between the list and the chart. A stretch of 0 means growing the window
    // enlarges the list and the chart, not this table.
    branchSplit_->insertWidget(1, logs);
    branchSplit_->setStretchFactor(1, 0);
    branches->addWidget(branchSplit_, 1);
    return page;
}

// Auto-default is off on every button, so the Enter that commits a typed date does not also press
// a button of the dialog.
void HistoryWindow::buildButtons(QVBoxLayout& column)
{
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    const auto button = [this, row](const QString& caption, const QString& name) {
        auto* pushButton = new QPushButton(caption, this);
        pushButton->setObjectName(name);
        pushButton->setAutoDefault(false);
        row->addWidget(pushButton);
        return pushButton;
    };
    exportButton_ = button(QStringLiteral("导出…"), QStringLiteral("导出按钮"));
    printButton_ = button(QStringLiteral("打印…"), QStringLiteral("打印按钮"));
    QPushButton* close = button(QStringLiteral("关闭"), QStringLiteral("关闭按钮"));
    connect(exportButton_, &QPushButton::clicked, this, &HistoryWindow::exportReport);
    connect(printButton_, &QPushButton::clicked, this, &HistoryWindow::printReport);
    // Closing rejects the dialog; nothing in it is saved.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    column.addLayout(row);
}

// Day is the fallback whenever neither week nor month is checked.
TakingsGrouping HistoryWindow::grouping() const
{
    if (byWeek_->isChecked())
        return TakingsGrouping::Week;
    if (byMonth_->isChecked())
        return TakingsGrouping::Month;
    return TakingsGrouping::Day;
}

QString HistoryWindow::periodText() const
{
    return from_->date().toString(DateForm) + QStringLiteral(" 至 ") +
           to_->date().toString(DateForm);
}

QString HistoryWindow::tabName(int tab) const
{
    return QString::fromUtf16(tabLooks()[tab].name);
}

// The tab index is cast to Tab; this holds because pages are added in enum order. Entries and
// Branches set the buttons themselves and return early. For the other tabs, read becomes false
// when the store gives no value, and then the tab is emptied, the operator told, and export and
// print disabled.
void HistoryWindow::refresh()
{
    const auto tab = static_cast<Tab>(tabs_->currentIndex());
    const QDate from = from_->date();
    const QDate to = to_->date();
    History& history = services_.history;
    bool read = true;
    switch (tab) {
    case Shifts:
        if (const auto shifts = history.reports().shifts(from, to))
            tables_[tab]->setReport(HistoryReport::ofShifts(*shifts));
        else
            read = false;
        break;
    case Takings:
        // takings is not const because LabelPeriods is handed it, by grouping, before the list and
        // the chart get it.
        if (auto takings = history.reports().takings(from, to, grouping())) {
            LabelPeriods(*takings, grouping());
            tables_[tab]->setReport(HistoryReport::ofTakings(QStringLiteral("日期"), *takings));
            chart_->show(*takings);
        } else {
            // Cleared on failure so the chart shows no bars of an earlier period under an emptied
            // list.
            chart_->show({});
            read = false;
        }
        break;
    case Machines:
        if (const auto takings = history.reports().takingsByMachine(from, to))
            tables_[tab]->setReport(HistoryReport::ofTakings(QStringLiteral("机器号"), *takings));
        else
            read = false;
        break;
    case Operators:
        if (const auto takings = history.reports().takingsByOperator(from, to))
            tables_[tab]->setReport(HistoryReport::ofTakings(QStringLiteral("操作员"), *takings));
        else
            read = false;
        break;
    case Branches:
        showBranches();
        return;
    default:
        showEntries();
        return;
    }
    if (!read)
        showUnreadable(tab);
    exportButton_->setEnabled(read);
    printButton_->setEnabled(read);
}

// A span and the red label from an earlier chain break are cleared first, so they do not linger on
// a new report. Failing to read either the entries or the chain empties the tab and disables
// export and print.
void HistoryWindow::showEntries()
{
    const std::optional<QList<LoggedEntry>> entries =
        services_.history.reports().entries(from_->date(), to_->date());
    QTableView* view = views_[Entries];
    view->clearSpans();
    changedLabel_->hide();
    entryLine_->clear(); // the rows are read again, with no current one
    if (!entries) {
        showUnreadable(Entries);
        exportButton_->setEnabled(false);
        printButton_->setEnabled(false);
        return;
    }
    // The chain is checked over the whole log, not only the period shown, so a break is reported
    // even when it falls outside the dates.
    const ChainCheck chain = services_.history.auditLog().checkChain();
    if (!chain.readable) {
        showUnreadable(Entries);
        exportButton_->setEnabled(false);
        printButton_->setEnabled(false);
        return;
    }
    tables_[Entries]->setReport(HistoryReport::ofEntries(*entries, chain));
    exportButton_->setEnabled(true);
    printButton_->setEnabled(true);
    if (chain.intact)
        return;
    // A negative markRow means the marked row is not in the list. Otherwise it is spanned over
    // every column and scrolled to the middle of the view.
    const int mark = tables_[Entries]->report().markRow();
    if (mark >= 0) {
        view->setSpan(mark, 0, 1, tables_[Entries]->columnCount());
        view->scrollTo(tables_[Entries]->index(mark, 0), QAbstractItemView::PositionAtCenter);
    }
    // Said above the list too, with the entry's time, so that it is seen whatever period
    // is shown.
    QString place = QStringLiteral("操作记录的开头");
    // A lastGoodEntry of 0 means the break is at the very start. For 57, place reads "第57条操作记录"
    // plus the time when one is found.
    if (chain.lastGoodEntry > 0) {
        place = QStringLiteral("第") + QString::number(chain.lastGoodEntry) +
                QStringLiteral("条操作记录");
        if (const std::optional<QDateTime> time = entryTime(chain.lastGoodEntry, *entries))
            place += QStringLiteral("（") + time->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                     QStringLiteral("）");
    }
    changedLabel_->setText(place + QStringLiteral("：") + HistoryReport::ChangedMark());
    changedLabel_->show();
}

// Searches the entries on screen first, then asks the audit log by number; either gives nothing
// when the number is absent.
std::optional<QDateTime> HistoryWindow::entryTime(qint64 number,
                                                  const QList<LoggedEntry>& shown) const
{
    const auto find = [number](const QList<LoggedEntry>& entries) -> std::optional<QDateTime> {
        for (const LoggedEntry& logged : entries) {
            if (logged.number == number)
                return logged.entry.time;
        }
        return std::nullopt;
    };
    if (const std::optional<QDateTime> time = find(shown))
        return time;
    // Outside the period: looked up by its number.
    const std::optional<LoggedEntry> logged = services_.history.auditLog().entry(number);
    return logged ? std::optional<QDateTime>(logged->entry.time) : std::nullopt;
}

// False when no loader exists, as in a café with no head office.
bool HistoryWindow::readingHeadOffice() const
{
    return branchLoader_ && branchLoader_->isLoading();
}

BranchTakingsRequest HistoryWindow::branchRequest() const
{
    return {from_->date(), to_->date(), grouping()};
}

// Asks again unless the same request is already on its way or its rows are shown. For example,
// switching back to the tab with unchanged dates and grouping sends nothing. A Failed state never
// equals Rows, so it always asks again.
void HistoryWindow::showBranches()
{
    const BranchTakingsRequest wanted = branchRequest();
    const bool onItsWay = branchLoader_->isLoading() && branchAsked_ == wanted;
    const bool shown = branchState_ == BranchState::Rows && branchShown_ == wanted;
    // A failure is tried again each time the tab is shown: the server may be back.
    if (!onItsWay && !shown)
        loadBranches();
    exportButton_->setEnabled(branchState_ == BranchState::Rows);
    printButton_->setEnabled(branchState_ == BranchState::Rows);
}

// branchAsked_ is set before load, so showBranches can tell this request is on its way. The old
// rows, logs and chart are cleared so that no earlier period's data stays under the reading note.
void HistoryWindow::loadBranches()
{
    branchAsked_ = branchRequest();
    branchState_ = BranchState::Loading;
    tables_[Branches]->setReport(emptyReport(Branches));
    branchLogs_->setReport(HistoryReport::ofBranchLogs({}));
    branchChart_->showNamed({});
    setBranchNote(QStringLiteral("正在读取总店的数据…"));
    branchLoader_->load(branchAsked_);
}

// NotEveryBranch takes the page out and resets the state, so the tab never comes back on its own.
// Any other outcome adds the page if it is missing and records the request the answer is for,
// which showBranches compares with the current one.
void HistoryWindow::branchesLoaded(const BranchTakingsResult& result)
{
    // indexOf gives -1 while the page is not among the tabs.
    const int index = tabs_->indexOf(branchPage_);
    if (result.outcome == BranchTakingsResult::Outcome::NotEveryBranch) {
        if (index >= 0)
            tabs_->removeTab(index);
        branchState_ = BranchState::Unknown;
        return;
    }
    // Appended after Entries, so its index equals Branches, as refresh() expects.
    if (index < 0)
        tabs_->addTab(branchPage_, tabName(Branches));
    branchShown_ = result.request;
    if (result.outcome == BranchTakingsResult::Outcome::Failed) {
        branchState_ = BranchState::Failed;
        setBranchNote(QStringLiteral("不能读取总店的数据：") + result.why);
    } else {
        branchState_ = BranchState::Rows;
        QList<BranchTakings> rows = result.rows;
        LabelPeriods(rows, result.request.grouping);
        tables_[Branches]->setReport(HistoryReport::ofBranches(rows));
        branchLogs_->setReport(HistoryReport::ofBranchLogs(result.logs));
        branchChart_->showNamed(TakingsPerBranch(rows));
        setBranchNote({});
    }
    // Only while this page is current, since otherwise another tab owns the buttons' state.
    if (tabs_->currentWidget() == branchPage_) {
        exportButton_->setEnabled(branchState_ == BranchState::Rows);
        printButton_->setEnabled(branchState_ == BranchState::Rows);
    }
}

// A non-empty note replaces the split of list, logs and chart; an empty one shows the split again.
void HistoryWindow::setBranchNote(const QString& note)
{
    branchNote_->setText(note);
    branchNote_->setVisible(!note.isEmpty());
    // The note stands in place of the rows, which are not yet or not at all those wanted.
    branchSplit_->setVisible(note.isEmpty());
}

// The tab is emptied first, so the stop message is never read over rows of an earlier period.
void HistoryWindow::showUnreadable(Tab tab)
{
    tables_[tab]->setReport(emptyReport(tab));
    services_.messages.show(MessageIcon::Stop, MessageButtons::Ok, QStringLiteral("错误"),
                            QStringLiteral("无法读取历史帐目文件“") + History::fileName() +
                                QStringLiteral("”，“") + tabName(tab) +
                                QStringLiteral("”中没有列出内容。历史帐目没有改动。"));
}

// Export takes the current tab's report by index. The CSV text is built only if run calls the
// lambda, which holds shown by reference for the duration of the call.
void HistoryWindow::exportReport()
{
    const HistoryReport& shown = tables_[tabs_->currentIndex()]->report();
    CsvExport(services_.fileDialogs, services_.messages, services_.programDir)
        .run(shown.recordCount(), [&shown] { return shown.csv(); });
}

// The title is the tab's name then the period, with the café's name in front when one is set, as
// in "营业统计 <from> 至 <to>".
void HistoryWindow::printReport()
{
    const int tab = tabs_->currentIndex();
    QString title = tabName(tab) + u' ' + periodText();
    if (!services_.cafeName.isEmpty())
        title = services_.cafeName + u' ' + title;
    PrintSheet(services_.printer,
               BuildListSheet(*tables_[tab], title,
                              QStringLiteral("操作员：") + services_.CurrentOperator,
                              services_.clock.now().date(), tables_[tab]->report().printWidths()),
               PageOrientation::Portrait);
}

} // namespace quorvel
