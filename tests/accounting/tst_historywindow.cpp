// The history window over a small history: the reports of each tab with their exact
// totals, periods that cross a month and a year, the export and the printout of a tab,
// the place where the log was changed, and a history that cannot be read.
#include "ModalStep.h"
#include "ModelTexts.h"
#include "PrintedPages.h"
#include "RawSql.h"
#include "RecordingPrintEngine.h"
#include "ScriptedFileDialogs.h"
#include "ScriptedMessages.h"
#include "TestDoubles.h"
#include "TestKeyLimits.h"
#include "TestProgramDir.h"
#include "accounting/HistoryWindow.h"
#include "platform/Numbers.h"
#include "storage/RecordStores.h"

#include <QAccessible>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <memory>

using namespace quorvel;
using namespace quorvel::test;
using namespace Qt::StringLiterals;

namespace {

using test::rowsOf;
using test::titlesOf;

// Given to the window as the café's name; the printout test expects it at the head of every page,
// before the tab's name and the period.
const QString Cafe = u"星光网吧"_s;
// init sets the clock to noon on this day, and the window's first period runs from 2026-01-04 up
// to it, so a test keeping the default period reads 2026-01-04 to 2026-02-02.
const QDate Today(2026, 2, 2);
// The text a changed log shows twice: as the first cell of the mark row in the list and at the end
// of the label above the list.
const QString Changed = u"操作记录在此之后被改动过"_s;

// Parses only the exact form "yyyy-MM-dd HH:mm:ss"; any other text gives an invalid QDateTime, so
// fixture times keep two-digit fields.
QDateTime at(const QString& text)
{
    return QDateTime::fromString(text, u"yyyy-MM-dd HH:mm:ss"_s);
}

// A record given as "日期|机器号|金额|管理员|实际收费".
LedgerRecord record(const QString& line)
{
    const QStringList f = line.split(u'|');
    return {
        at(f[0]),   f[3], f[1], StoredMoney::of(f[2].toDouble()), StoredMoney::of(f[4].toDouble()),
        u"按实收"_s};
}

// The numbers down the side of a list, one per row ("" for none).
QStringList rowNumbersOf(const QAbstractItemModel& model)
{
    // Reads each row's vertical header, where the window puts record numbers; a row left
    // unnumbered gives an empty string.
    QStringList numbers;
    for (int row = 0; row < model.rowCount(); ++row)
        numbers.append(model.headerData(row, Qt::Vertical).toString());
    return numbers;
}

// The rows drawn in red.
QList<int> redRowsOf(const QAbstractItemModel& model)
{
    QList<int> red;
    for (int row = 0; row < model.rowCount(); ++row) {
        // Only the first column's foreground is read, and only pure red counts; a row with no
        // foreground colour yields an invalid QColor, which never equals red.
        if (model.index(row, 0).data(Qt::ForegroundRole).value<QColor>() == QColor(Qt::red))
            red.append(row);
    }
    return red;
}

// Indexed by the window's tab numbers: TabNames must follow the tab bar's order, and
// ListNames[tab] is the object name list(tab) looks up, so both lists and HistoryWindow's tab
// values must stay in step.
const QStringList TabNames{u"交班记录"_s, u"营业统计"_s, u"机器"_s, u"操作员"_s, u"操作记录"_s};
const QStringList ListNames{u"交班记录列表"_s, u"营业统计列表"_s, u"机器列表"_s, u"操作员列表"_s,
                            u"操作记录列表"_s};

} // namespace

class TestHistoryWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestProgramDir> dir;
    // Replaced by openStores and alterHistory; the window is given stores->history(), so a test
    // that alters the history does so before openWindow.
    std::unique_ptr<RecordStores> stores;
    // Boxes are answered from a queue filled by answerNext before the action that shows them;
    // shown() keeps every box, and cleanup fails if an answer was left unused.
    ScriptedMessages messages;
    // Recreated in init, so each test starts with no scripted answer and an empty asked() list.
    std::unique_ptr<ScriptedFileDialogs> fileDialogs;
    // Keeps the window's print previews instead of printing; init clears them, so previews[0] is
    // this test's printout.
    RecordingPrintEngine printer;
    ManualClock clock;
    // Passed to the window as the operator at the desk; the printout heading shows it after 操作员：.
    QString CurrentOperator = u"老板"_s;
    std::unique_ptr<HistoryWindow> window;

    [[nodiscard]] QString path(const QString& name) const { return dir->filePath(name); }

    // Opens the timing table and the ledger, and the history unless withHistory is false, each
    // with the test pass phrase; a QVERIFY failure returns from this helper only, and the test
    // goes on with whatever did open.
    void openStores(bool withHistory = true)
    {
        stores = std::make_unique<RecordStores>(QuickDatabaseKeyIterations);
        QVERIFY(stores->openTiming(path(TimingTable::fileName()), TestPassPhrase));
        QVERIFY(stores->openLedger(path(Ledger::fileName()), TestPassPhrase));
        if (withHistory)
            QVERIFY(stores->openHistory(path(History::fileName()), TestPassPhrase));
    }

    // Records booked at the counter, then collected at `collected` (empty: left in the
    // ledger, where the reports read them too).
    void book(const QStringList& records, const QString& collected = {})
    {
        // A failed append stops the remaining lines of this call; collecting moves the booked
        // records into the history as a shift of 老板 at the given time, the time the 交班记录 tab
        // lists.
        for (const QString& line : records)
            QVERIFY(stores->ledger().append(record(line)));
        if (!collected.isEmpty())
            QCOMPARE(stores->collect(u"老板"_s, at(collected)), Collection::Collected);
    }

    HistoryWindow& openWindow()
    {
        // Opened with no parent, on the stores' history and the scripted messages, file dialogs,
        // printer and manual clock.
        window = std::make_unique<HistoryWindow>(
            HistoryServices{stores->history(), messages, *fileDialogs, printer, Cafe, dir->path(),
                            clock, CurrentOperator},
            nullptr);
        window->show();
        window->activateWindow();
        // Only warns, so the test still runs and reports its own comparisons.
        if (!QTest::qWaitForWindowActive(window.get(), PatienceMs))
            qWarning("the history window never became active");
        return *window;
    }

    template <typename Widget> Widget* find(const QString& name) const
    {
        return control<Widget>(*window, name);
    }
    // tab is an index in the tab order, such as HistoryWindow::Entries, and picks the name from
    // ListNames.
    [[nodiscard]] QTableView* list(int tab) const { return find<QTableView>(ListNames[tab]); }
    [[nodiscard]] QList<QStringList> rows(int tab) const { return rowsOf(*list(tab)->model()); }
    void click(const QString& name) { QTest::mouseClick(find<QWidget>(name), Qt::LeftButton); }

    void clickTab(int tab)
    {
        // Clicks the tab's centre as a mouse would; the comparison then confirms the tab really
        // became current.
        QTabBar* bar = find<QTabWidget>(u"报表标签页"_s)->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
        QCOMPARE(find<QTabWidget>(u"报表标签页"_s)->currentIndex(), tab);
    }

    // Types a date into a box as the operator does: tabbed into, which selects its year,
    // the digits (each part moves on to the next when full), Enter.
    void typeDate(const QString& box, const QDate& date)
    {
        auto* edit = find<QDateEdit>(box);
        // Clearing focus first makes setFocus deliver a fresh focus-in with the tab reason even
        // when the box already had focus, which is what selects the year section.
        edit->clearFocus();
        edit->setFocus(Qt::TabFocusReason);
        // Eight digits, e.g. 20260104: four fill the year, two the month, two the day.
        QTest::keyClicks(edit, date.toString(u"yyyyMMdd"_s));
        QTest::keyClick(edit, Qt::Key_Return);
        // Fails here if a digit went into the wrong section, before any report is compared.
        QCOMPARE(edit->date(), date);
    }

    // The bars of 实收 as the chart draws them.
    [[nodiscard]] QStringList chartBars() const
    {
        QStringList bars;
        // Takes every bar series but only its first bar set; other series are passed over, and a
        // series without sets adds nothing because value(0) gives null.
        for (QAbstractSeries* series : find<QChartView>(u"营业图表"_s)->chart()->series()) {
            if (auto* barSeries = qobject_cast<QBarSeries*>(series)) {
                const QBarSet* set = barSeries->barSets().value(0);
                for (int i = 0; set != nullptr && i < set->count(); ++i)
                    bars.append(Numbers::toText(set->at(i)));
            }
        }
        return bars;
    }

    // The names under the chart's bars.
    [[nodiscard]] QStringList chartNames() const
    {
        const auto axes = find<QChartView>(u"营业图表"_s)->chart()->axes(Qt::Horizontal);
        // Only the first horizontal axis is read, and only if it is a category axis; otherwise the
        // names come back empty.
        auto* axis = axes.isEmpty() ? nullptr : qobject_cast<QBarCategoryAxis*>(axes.first());
        return axis != nullptr ? axis->categories() : QStringList{};
    }

    // Raw SQL on the history's file, the stores closed and opened again after it.
    void alterHistory(const QByteArray& sql)
    {
        // The stores go first so the history file is closed while the raw SQL runs, then reopen
        // with the history so the window sees the altered file.
        stores.reset();
        alterClosedFile(path(History::fileName()), sql);
        openStores();
    }

private slots:
    void init()
    {
        // A new directory per test, so no file carries over between tests.
        dir = std::make_unique<TestProgramDir>();
        QVERIFY(dir->isValid());
        // A separate RecordStores, maker, creates the ledger and timing files; openStores then
        // opens them with the test's own stores.
        RecordStores maker(QuickDatabaseKeyIterations);
        QVERIFY(maker.createTiming(path(TimingTable::fileName()), TestPassPhrase));
        QVERIFY(maker.createLedger(path(Ledger::fileName()), TestPassPhrase));
        openStores();
        // Noon on Today: the window takes its default period from this clock, not from the real
        // date.
        clock.set(QDateTime(Today, QTime(12, 0)));
        messages.clear();
        fileDialogs = std::make_unique<ScriptedFileDialogs>();
        printer.previews.clear();
    }

    void cleanup()
    {
        // The window goes first because it was built on the stores' history; a queued answer left
        // over means a box the test scripted never appeared.
        window.reset();
        stores.reset();
        QVERIFY2(!messages.hasQueuedAnswers(), "a message box the test expected never came");
        verifyNoWindowLeftOpen();
    }

    void theWindowAndItsPeriodAtFirst()
    {
        openWindow();
        QCOMPARE(window->windowTitle(), u"历史帐目"_s);
        QCOMPARE(window->size(), QSize(900, 640));
        QVERIFY(window->isModal());
        // The default period starts on 2026-01-04, 29 days before Today.
        QCOMPARE(find<QDateEdit>(u"从日期框"_s)->date(), QDate(2026, 1, 4));
        QCOMPARE(find<QDateEdit>(u"到日期框"_s)->date(), Today);
        QVERIFY(find<QDateEdit>(u"从日期框"_s)->calendarPopup());
        QVERIFY(find<QRadioButton>(u"按日单选框"_s)->isChecked());
        QStringList tabs;
        auto* tabWidget = find<QTabWidget>(u"报表标签页"_s);
        for (int tab = 0; tab < tabWidget->count(); ++tab)
            tabs.append(tabWidget->tabText(tab));
        QCOMPARE(tabs, TabNames);
        const QList<QStringList> titles{
            {u"交班时间"_s, u"操作员"_s, u"笔数"_s, u"总额"_s, u"实收"_s},
            {u"日期"_s, u"笔数"_s, u"总额"_s, u"实收"_s},
            {u"机器号"_s, u"笔数"_s, u"总额"_s, u"实收"_s},
            {u"操作员"_s, u"笔数"_s, u"总额"_s, u"实收"_s},
            {u"时间"_s, u"操作员"_s, u"操作"_s, u"机器"_s, u"内容"_s}};
        for (int tab = 0; tab < TabNames.size(); ++tab)
            QCOMPARE(titlesOf(*list(tab)->model()), titles[tab]);
        // An empty history: only the totals, at 0.
        QCOMPARE(rows(0), (QList<QStringList>{{u"合计"_s, QString(), u"0"_s, u"0"_s, u"0"_s}}));
        QCOMPARE(find<QPushButton>(u"导出按钮"_s)->text(), u"导出…"_s);
        QCOMPARE(find<QPushButton>(u"打印按钮"_s)->text(), u"打印…"_s);
        // Closing hides the window; it is destroyed only in cleanup.
        click(u"关闭按钮"_s);
        QVERIFY(!window->isVisible());
        QVERIFY(messages.shown().isEmpty());
    }

    // Days, weeks and months across the end of a month and of a year; a period without
    // takings shows 0; records still in the ledger count with those collected.
    void takingsByPeriod_data()
    {
        // grouping is the object name of the radio button clicked; barNames are the category names
        // under the chart.
        QTest::addColumn<QString>("grouping");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QList<QStringList>>("expected");
        QTest::addColumn<QStringList>("barNames");
        // 2025-12-31 23:59:59 and 2026-01-01 00:00:00 fall on either side of midnight, one record
        // each, 3.5 charged 3 and 2 charged 2, so the total reads 2, 5.5, 5; the 12-29 record lies
        // before the period.
        QTest::newRow("days over the year's end")
            << u"按日单选框"_s << QDate(2025, 12, 30) << QDate(2026, 1, 2)
            << QList<QStringList>{{u"2025-12-30"_s, u"0"_s, u"0"_s, u"0"_s},
                                  {u"2025-12-31"_s, u"1"_s, u"3.5"_s, u"3"_s},
                                  {u"2026-01-01"_s, u"1"_s, u"2"_s, u"2"_s},
                                  {u"2026-01-02"_s, u"0"_s, u"0"_s, u"0"_s},
                                  {u"合计"_s, u"2"_s, u"5.5"_s, u"5"_s}}
            << QStringList{u"12-30"_s, u"12-31"_s, u"01-01"_s, u"01-02"_s};
        // 2026-01-31 holds 1.1 and 2026-02-01 holds 4, both still in the ledger, summing to 5.1.
        QTest::newRow("days over a month's end")
            << u"按日单选框"_s << QDate(2026, 1, 31) << QDate(2026, 2, 1)
            << QList<QStringList>{{u"2026-01-31"_s, u"1"_s, u"1.1"_s, u"1.1"_s},
                                  {u"2026-02-01"_s, u"1"_s, u"4"_s, u"4"_s},
                                  {u"合计"_s, u"2"_s, u"5.1"_s, u"5.1"_s}}
            << QStringList{u"01-31"_s, u"02-01"_s};
        // Weeks run Monday to Sunday and the period widens to whole weeks, so a start on
        // 2025-12-24 opens at 2025-12-22; the middle week holds 5, 3.5 charged 3 and 2: 3 records,
        // 10.5 and 10.
        QTest::newRow("weeks over the year's end")
            << u"按周单选框"_s << QDate(2025, 12, 24) << QDate(2026, 1, 6)
            << QList<QStringList>{{u"2025-12-22 至 2025-12-28"_s, u"0"_s, u"0"_s, u"0"_s},
                                  {u"2025-12-29 至 2026-01-04"_s, u"3"_s, u"10.5"_s, u"10"_s},
                                  {u"2026-01-05 至 2026-01-11"_s, u"0"_s, u"0"_s, u"0"_s},
                                  {u"合计"_s, u"3"_s, u"10.5"_s, u"10"_s}}
            << QStringList{u"12-22"_s, u"12-29"_s, u"01-05"_s};
        // December holds 5 and 3.5 charged 3, making 8.5 and 8; January 2 and 1.1; February 4; in
        // all 5 records, 15.6 and 15.1.
        QTest::newRow("months") << u"按月单选框"_s << QDate(2025, 12, 1) << QDate(2026, 2, 2)
                                << QList<QStringList>{{u"2025-12"_s, u"2"_s, u"8.5"_s, u"8"_s},
                                                      {u"2026-01"_s, u"2"_s, u"3.1"_s, u"3.1"_s},
                                                      {u"2026-02"_s, u"1"_s, u"4"_s, u"4"_s},
                                                      {u"合计"_s, u"5"_s, u"15.6"_s, u"15.1"_s}}
                                << QStringList{u"2025-12"_s, u"2026-01"_s, u"2026-02"_s};
        // Without their years two days would share a name, and one bar would lose its own.
        QTest::newRow("days of more than a year")
            << u"按日单选框"_s << QDate(2025, 12, 31) << QDate(2026, 12, 31) << QList<QStringList>{}
            << QStringList{u"2025-12-31"_s, u"2026-12-31"_s};
    }
    void takingsByPeriod()
    {
        QFETCH(QString, grouping);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QList<QStringList>, expected);
        QFETCH(QStringList, barNames);
        // Three records collected at 2026-01-01 01:00 and two left in the ledger, so the periods
        // mix collected records with those still at the counter.
        book({u"2025-12-29 10:00:00|01号|5|小王|5"_s, u"2025-12-31 23:59:59|02号|3.5|小王|3"_s,
              u"2026-01-01 00:00:00|01号|2|老板|2"_s},
             u"2026-01-01 01:00:00"_s);
        book({u"2026-01-31 22:00:00|03号|1.1|小王|1.1"_s, u"2026-02-01 08:00:00|01号|4|老板|4"_s});
        openWindow();
        clickTab(HistoryWindow::Takings);
        click(grouping);
        typeDate(u"从日期框"_s, from);
        typeDate(u"到日期框"_s, to);

        const QStringList names = chartNames();
        // From 2025-12-31 to 2026-12-31 is 365 days, so 366 bars are expected, each with a name of
        // its own.
        if (expected.isEmpty()) { // a long period: its first and last bar, and no name twice
            QCOMPARE(names.size(), from.daysTo(to) + 1);
            QCOMPARE(QStringList({names.first(), names.last()}), barNames);
            QCOMPARE(QSet<QString>(names.cbegin(), names.cend()).size(), names.size());
            return;
        }
        QCOMPARE(rows(HistoryWindow::Takings), expected);
        QStringList bars;
        // Every row but the last, 合计, gives one bar, its height the 实收 column at index 3.
        for (qsizetype row = 0; row + 1 < expected.size(); ++row)
            bars.append(expected[row][3]);
        QCOMPARE(chartBars(), bars);
        QCOMPARE(names, barNames);
        QVERIFY(messages.shown().isEmpty());
    }

    // Every total row is the exact sum of the rows above it: ten amounts of 1.1 make 11.
    void totalsAreExactSums_data()
    {
        // A HistoryWindow tab index carried as int so that QFETCH can hold it.
        QTest::addColumn<int>("tab");
        QTest::addColumn<QList<QStringList>>("expected");
        // Two shifts collected by 老板 at 23:00 on 01-10 and 01-11: 3 × 1.1 = 3.3 and 7 × 1.1 = 7.7,
        // together 10 records and exactly 11.
        QTest::newRow("交班记录")
            << int(HistoryWindow::Shifts)
            << QList<QStringList>{{u"2026-01-10 23:00:00"_s, u"老板"_s, u"3"_s, u"3.3"_s, u"3.3"_s},
                                  {u"2026-01-11 23:00:00"_s, u"老板"_s, u"7"_s, u"7.7"_s, u"7.7"_s},
                                  {u"合计"_s, QString(), u"10"_s, u"11"_s, u"11"_s}};
        // Grouped by month over the default period: 2026-01 holds all ten records and 2026-02
        // shows 0.
        QTest::newRow("营业统计") << int(HistoryWindow::Takings)
                                  << QList<QStringList>{{u"2026-01"_s, u"10"_s, u"11"_s, u"11"_s},
                                                        {u"2026-02"_s, u"0"_s, u"0"_s, u"0"_s},
                                                        {u"合计"_s, u"10"_s, u"11"_s, u"11"_s}};
        // The expected list puts 02号, with 7 records and 7.7, before 01号, with 3 records and 3.3.
        QTest::newRow("机器") << int(HistoryWindow::Machines)
                              << QList<QStringList>{{u"02号"_s, u"7"_s, u"7.7"_s, u"7.7"_s},
                                                    {u"01号"_s, u"3"_s, u"3.3"_s, u"3.3"_s},
                                                    {u"合计"_s, u"10"_s, u"11"_s, u"11"_s}};
        // By operator: the three records on 01号 and the seven on 02号 were booked by different
        // operators.
        QTest::newRow("操作员") << int(HistoryWindow::Operators)
                                << QList<QStringList>{{u"小王"_s, u"3"_s, u"3.3"_s, u"3.3"_s},
                                                      {u"老板"_s, u"7"_s, u"7.7"_s, u"7.7"_s},
                                                      {u"合计"_s, u"10"_s, u"11"_s, u"11"_s}};
    }
    void totalsAreExactSums()
    {
        QFETCH(int, tab);
        QFETCH(QList<QStringList>, expected);
        // Ten equal amounts of 1.1, which add up to 11 only if the window sums them exactly.
        book(QStringList(3, u"2026-01-10 10:00:00|01号|1.1|小王|1.1"_s), u"2026-01-10 23:00:00"_s);
        book(QStringList(7, u"2026-01-11 10:00:00|02号|1.1|老板|1.1"_s), u"2026-01-11 23:00:00"_s);
        openWindow();
        // Chosen before the tab, so the 营业统计 rows are grouped by month.
        click(u"按月单选框"_s);
        clickTab(tab);
        QCOMPARE(rows(tab), expected);
        QVERIFY(messages.shown().isEmpty());
    }

    // "导出…" writes the tab shown, as the ledger's export does.
    void theExportWritesTheTabShown()
    {
        // Two records left in the ledger, 1.1 and -3, whose exact sum is -1.9; the negative amount
        // must export with its sign.
        book(
            {u"2026-01-10 10:00:00|01号|1.1|小王|1.1"_s, u"2026-01-10 11:00:00|02号|-3|小王|-3"_s});
        openWindow();
        clickTab(HistoryWindow::Machines);
        const QString file = path(u"机器.csv"_s);
        // The file dialog answers with this path, and the information box that follows is answered
        // OK.
        fileDialogs->answerNext(file);
        messages.answerNext(MessageAnswer::Ok);
        click(u"导出按钮"_s);

        QCOMPARE(fileDialogs->asked().size(), 1);
        QCOMPARE(fileDialogs->asked()[0].title, u"导出记录"_s);
        QCOMPARE(fileDialogs->asked()[0].filter, u"CSV 文件(*.csv);;所有文件(*.*)"_s);
        QCOMPARE(describeAll(messages),
                 QStringList{describe(MessageIcon::Information, u"导出"_s,
                                      u"已将2条记录导出到文件“"_s + QDir::toNativeSeparators(file) +
                                          u"”。"_s)});
        // UTF-8 with a byte-order mark and CRLF line ends, the tab's headings first and its 合计 row
        // last.
        QCOMPARE(dir->readFile(u"机器.csv"_s),
                 "\xEF\xBB\xBF"_ba + u"机器号,笔数,总额,实收\r\n01号,1,1.1,1.1\r\n"
                                     u"02号,1,-3,-3\r\n合计,2,-1.9,-1.9\r\n"_s.toUtf8());
    }

    // "打印…" prints the tab shown under the café's name, the tab and the period, its
    // headings on every page.
    void thePrintoutRepeatsItsHeadings()
    {
        // Eighty log entries a minute apart from 10:00, numbered 第1次 to 第80次, fill more than one
        // printed page.
        for (int i = 0; i < 80; ++i)
            stores->log({at(u"2026-01-20 10:00:00"_s).addSecs(60 * i), u"小王"_s, u"上机"_s,
                         u"01号"_s, u"第%1次"_s.arg(i + 1)});
        openWindow();
        clickTab(HistoryWindow::Entries);
        click(u"打印按钮"_s);
        QCOMPARE(printer.previews.size(), 1);
        QCOMPARE(printer.previews[0].orientation, PageOrientation::Portrait);
        const QString pdfPath = path(u"printout.pdf"_s);
        // The preview is written to a PDF and read back as text page by page, so the checks see
        // what each page holds.
        QVERIFY(printer.writeLastPreview(pdfPath));
        const PrintedPages pdf(pdfPath);
        const std::optional<int> pages = pdf.pageCount();
        QVERIFY2(pages.has_value(), qPrintable(pdf.error()));
        QVERIFY2(*pages >= 2, qPrintable(QString::number(*pages)));
        QString all;
        for (int page = 1; page <= *pages; ++page) {
            const std::optional<QString> text = pdf.text(page);
            QVERIFY2(text.has_value(), qPrintable(pdf.error()));
            // Each page carries the heading, with café, tab and the default period, the operator,
            // the print date and every column title.
            for (const QString& expected :
                 {u"星光网吧 操作记录 2026-01-04 至 2026-02-02"_s, u"操作员：老板"_s,
                  u"打印日期："_s, u"时间"_s, u"操作员"_s, u"操作"_s, u"机器"_s, u"内容"_s})
                QVERIFY2(text->contains(expected),
                         qPrintable(u"page %1: %2\n%3"_s.arg(page).arg(expected, *text)));
            all += *text;
        }
        // The first and the last entry show nothing was cut off at either end.
        for (const QString& entry : {u"第1次"_s, u"第80次"_s})
            QVERIFY2(all.contains(entry), qPrintable(entry));
    }

    // A log changed after its third entry: the second, the last one whose chain holds, is
    // shown in red under the mark, and named above the list whatever period is shown.
    void aChangedLogIsMarked_data()
    {
        QTest::addColumn<QByteArray>("change"); // SQL on the history's file
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QList<QStringList>>("expected");
        QTest::addColumn<QList<int>>("red");
        QTest::addColumn<QString>("label"); // empty: hidden
        // row(n) is the n-th log entry as listed, dated 2026-01-(n+4) 10:00, so entries 1 to 4
        // fall on 01-05 to 01-08.
        const auto row = [](int n) {
            return QStringList{u"2026-01-0%1 10:00:00"_s.arg(n + 4), u"小王"_s, u"上机"_s,
                               u"01号"_s, u"第%1次"_s.arg(n)};
        };
        // The mark row: the changed text in the first column, the others empty.
        const QStringList mark{Changed, QString(), QString(), QString(), QString()};
        // Intact: newest first, nothing red, the label hidden.
        QTest::newRow("intact") << QByteArray() << QDate(2026, 1, 4)
                                << QList<QStringList>{row(4), row(3), row(2), row(1)}
                                << QList<int>{} << QString();
        // Entry 3 altered: it shows with 改过, the mark follows, and rows 2 and 3, the mark and
        // entry 2 of 01-06, are red.
        QTest::newRow("changed, its last good entry shown")
            << "UPDATE log SET details = '改过' WHERE number = 3"_ba << QDate(2026, 1, 4)
            << QList<QStringList>{row(4), QStringList{row(3).mid(0, 4) << u"改过"_s}, mark, row(2),
                                  row(1)}
            << QList<int>{2, 3} << u"第2条操作记录（2026-01-06 10:00:00）："_s + Changed;
        // Entry 3 deleted and the period starting 01-08: only entry 4 is listed, so neither entry
        // 2 nor the mark above it appears, yet the label still names entry 2.
        QTest::newRow("an entry removed, its last good entry not shown")
            << "DELETE FROM log WHERE number = 3"_ba << QDate(2026, 1, 8)
            << QList<QStringList>{row(4)} << QList<int>{}
            << u"第2条操作记录（2026-01-06 10:00:00）："_s + Changed;
        // Entry 1 altered: no entry holds before it, so the mark stands below entry 1 at row 4,
        // alone in red, and the label names the start of the log.
        QTest::newRow("changed from the first entry")
            << "UPDATE log SET operator = '老板' WHERE number = 1"_ba << QDate(2026, 1, 4)
            << QList<QStringList>{row(4), row(3), row(2),
                                  QStringList{row(1)[0], u"老板"_s} + row(1).mid(2), mark}
            << QList<int>{4} << u"操作记录的开头："_s + Changed;
    }
    void aChangedLogIsMarked()
    {
        QFETCH(QByteArray, change);
        QFETCH(QDate, from);
        QFETCH(QList<QStringList>, expected);
        QFETCH(QList<int>, red);
        QFETCH(QString, label);
        // Written through stores->log, so the file starts intact before any change is made to it.
        for (int n = 1; n <= 4; ++n)
            stores->log({QDateTime(QDate(2026, 1, n + 4), QTime(10, 0)), u"小王"_s, u"上机"_s,
                         u"01号"_s, u"第%1次"_s.arg(n)});
        // The intact row carries no SQL and leaves the file as written.
        if (!change.isEmpty())
            alterHistory(change);
        openWindow();
        clickTab(HistoryWindow::Entries);
        // Only the start of the period is typed; its end stays Today.
        typeDate(u"从日期框"_s, from);

        QCOMPARE(rows(HistoryWindow::Entries), expected);
        QCOMPARE(redRowsOf(*list(HistoryWindow::Entries)->model()), red);
        auto* shown = find<QLabel>(u"改动标签"_s);
        // The label shows exactly when the case expects a change.
        QCOMPARE(shown->isVisible(), !label.isEmpty());
        if (!label.isEmpty())
            QCOMPARE(shown->text(), label);
    }

    // The records are numbered down the side; "合计" and the mark of a changed log are no
    // records and carry no number.
    void onlyRecordsAreNumbered()
    {
        // Two shifts, on 01-10 with two records on 01号 and on 01-11 with one on 02号, so the shift
        // and machine lists each hold two numbered rows and a total.
        book(QStringList(2, u"2026-01-10 10:00:00|01号|1.1|小王|1.1"_s), u"2026-01-10 23:00:00"_s);
        book({u"2026-01-11 10:00:00|02号|2|老板|2"_s}, u"2026-01-11 23:00:00"_s);
        for (int n = 1; n <= 4; ++n)
            stores->log({QDateTime(QDate(2026, 1, n + 4), QTime(10, 0)), u"小王"_s, u"上机"_s,
                         u"01号"_s, u"第%1次"_s.arg(n)});
        // Altering entry 3 puts a mark among the log rows.
        alterHistory("UPDATE log SET details = '改过' WHERE number = 3");
        openWindow();
        // The period starts on 01-04, before the first log entry of 01-05, so all four entries are
        // listed.
        typeDate(u"从日期框"_s, QDate(2026, 1, 4));
        QCOMPARE(rowNumbersOf(*list(HistoryWindow::Shifts)->model()),
                 (QStringList{u"1"_s, u"2"_s, QString()}));
        clickTab(HistoryWindow::Machines);
        QCOMPARE(rowNumbersOf(*list(HistoryWindow::Machines)->model()),
                 (QStringList{u"1"_s, u"2"_s, QString()}));
        clickTab(HistoryWindow::Entries);
        // The collections' entries, then the four, with the mark above the second.
        QCOMPARE(rowNumbersOf(*list(HistoryWindow::Entries)->model()),
                 (QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s, QString(), u"5"_s, u"6"_s}));
    }

    // An entry too long for its column reads whole: over the cell as its tooltip, to a
    // screen reader as the cell's description, and below the list for the entry the
    // keyboard is on.
    void aLongEntryReadsWhole()
    {
        // Twelve rate changes in one entry, far wider than the 内容 column.
        QString details;
        for (int i = 1; i <= 12; ++i)
            details += u"费率/最小费率：%1 → %2；"_s.arg(i).arg(i + 1);
        // A settings entry with no machine, earlier than the 10:00 entry; the list puts the newest
        // first, so this one is row 1.
        stores->log({at(u"2026-02-01 09:00:00"_s), u"老板"_s, u"设置"_s, QString(), details});
        stores->log({at(u"2026-02-01 10:00:00"_s), u"小王"_s, u"上机"_s, u"01号"_s, u"计时"_s});
        openWindow();
        clickTab(HistoryWindow::Entries);
        QTableView* view = list(HistoryWindow::Entries);
        QCOMPARE(rows(HistoryWindow::Entries)[1][4], details);
        // Confirms the text really overflows its column; otherwise the checks below would prove
        // nothing.
        QVERIFY(view->fontMetrics().horizontalAdvance(details) > view->columnWidth(4));

        const QModelIndex cell = view->model()->index(1, 4);
        QCOMPARE(cell.data(Qt::ToolTipRole).toString(), details);
        // Each field is named with its caption; this entry has no machine, so no 机器 part appears.
        const QString whole =
            u"时间：2026-02-01 09:00:00，操作员：老板，操作：设置，内容："_s + details;
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(view);
        QVERIFY(table != nullptr && table->tableInterface() != nullptr);
        // The accessible cell gives the whole entry, not only the column text.
        QCOMPARE(table->tableInterface()->cellAt(1, 4)->text(QAccessible::Description), whole);

        auto* line = find<QLabel>(u"详细内容标签"_s);
        // The list takes focus as by Tab, Home moves to row 0 and the line below shows that entry
        // with its machine; Down then moves to row 1.
        view->setFocus(Qt::TabFocusReason);
        QTest::keyClick(view, Qt::Key_Home);
        QCOMPARE(line->text(),
                 u"时间：2026-02-01 10:00:00，操作员：小王，操作：上机，机器：01号，内容：计时"_s);
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(view->currentIndex().row(), 1);
        QCOMPARE(line->text(), whole);
        QVERIFY(line->isVisible());
    }

    // A history that cannot be read: each tab says so, naming the file, and stays empty.
    void anUnreadableHistoryLeavesTheTabsEmpty()
    {
        // The stores reopen without the history, so every report on it fails.
        stores.reset();
        openStores(false);
        const auto unreadable = [](const QString& tab) {
            return describe(MessageIcon::Stop, u"错误"_s,
                            u"无法读取历史帐目文件“history.edb”，“"_s + tab +
                                u"”中没有列出内容。历史帐目没有改动。"_s);
        };
        // Answered before openWindow: the first tab, 交班记录, is read while the window opens, and its
        // box comes then.
        messages.answerNext(MessageAnswer::Ok);
        openWindow();
        messages.answerNext(MessageAnswer::Ok);
        // Each tab shown reports the failure with its own name; 机器 and 操作员 are never shown here,
        // so three boxes come in all.
        clickTab(HistoryWindow::Takings);
        messages.answerNext(MessageAnswer::Ok);
        clickTab(HistoryWindow::Entries);
        QCOMPARE(describeAll(messages),
                 (QStringList{unreadable(u"交班记录"_s), unreadable(u"营业统计"_s),
                              unreadable(u"操作记录"_s)}));
        // Every list is empty, including the two tabs never shown, and nothing can be exported,
        // printed or marked.
        for (int tab = 0; tab < TabNames.size(); ++tab)
            QCOMPARE(rows(tab), QList<QStringList>{});
        QCOMPARE(chartBars(), QStringList{});
        QVERIFY(!find<QPushButton>(u"导出按钮"_s)->isEnabled());
        QVERIFY(!find<QPushButton>(u"打印按钮"_s)->isEnabled());
        QVERIFY(!find<QLabel>(u"改动标签"_s)->isVisible());
    }
};

QTEST_MAIN(TestHistoryWindow)
#include "tst_historywindow.moc"
