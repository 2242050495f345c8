// The history window's tab "分店" against a real head office: three branches' takings by
// day and by month with exact totals and a bar per branch, who gets the tab, a head office
// out of reach, a network that falls silent while the window stays usable, and the tab's
// export and printout.
#include "ChainHeadOffice.h"
#include "DecliningServer.h"
#include "ModalStep.h"
#include "ModelTexts.h"
#include "Patience.h"
#include "PgServer.h"
#include "PrintedPages.h"
#include "RecordingPrintEngine.h"
#include "ScopedEnvironment.h"
#include "ScriptedFileDialogs.h"
#include "ScriptedMessages.h"
#include "StallingProxy.h"
#include "TestDoubles.h"
#include "TestKeyLimits.h"
#include "TestProgramDir.h"
#include "accounting/HistoryWindow.h"
#include "platform/Numbers.h"
#include "storage/RecordStores.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace quorvel;
using namespace quorvel::test;
using namespace Qt::StringLiterals;

namespace {

const QString Cafe = u"星光网吧"_s;
const QDate Today(2026, 2, 1);
const QStringList LocalTabs{u"交班记录"_s, u"营业统计"_s, u"机器"_s, u"操作员"_s, u"操作记录"_s};
const QString Reading = u"正在读取总店的数据…"_s;
const QString Unreadable = u"不能读取总店的数据："_s;

// The chain: three branches, one without takings in most periods, and records just
// outside the periods the tests choose. Amounts as the counters send them: exact decimals.
const QByteArray Facts = R"sql(
INSERT INTO quorvel.branches (branch) VALUES ('东门店'), ('西门店'), ('北门店');
INSERT INTO quorvel.ledger_records
    (branch, id, checked_out_at, machine, amount, actual, operator, way)
SELECT branch, gen_random_uuid(), at::timestamp, '01号', amount, actual, '小王', '按实收'
FROM (VALUES
    ('东门店', '2026-01-30 10:00:00', 0.1, 0.1),
    ('东门店', '2026-01-30 11:00:00', 0.2, 0.2),
    ('东门店', '2026-02-01 09:00:00', 5, 4.5),
    ('西门店', '2026-01-31 23:59:59', 1.1, 1.1),
    ('西门店', '2026-02-01 00:00:00', 2.25, 2),
    ('西门店', '2026-02-02 00:00:00', 10, 10),
    ('北门店', '2025-12-10 12:00:00', 7, 7),
    ('北门店', '2025-12-31 12:00:00', 3, 3)
) AS facts (branch, at, amount, actual);
)sql";

// By day from 2026-01-30 to 2026-02-01: each day lists every branch, 0.1 + 0.2 make 0.3.
const QList<QStringList> ByDay{{u"东门店"_s, u"2026-01-30"_s, u"2"_s, u"0.3"_s, u"0.3"_s},
                               {u"北门店"_s, u"2026-01-30"_s, u"0"_s, u"0"_s, u"0"_s},
                               {u"西门店"_s, u"2026-01-30"_s, u"0"_s, u"0"_s, u"0"_s},
                               {u"东门店"_s, u"2026-01-31"_s, u"0"_s, u"0"_s, u"0"_s},
                               {u"北门店"_s, u"2026-01-31"_s, u"0"_s, u"0"_s, u"0"_s},
                               {u"西门店"_s, u"2026-01-31"_s, u"1"_s, u"1.1"_s, u"1.1"_s},
                               {u"东门店"_s, u"2026-02-01"_s, u"1"_s, u"5"_s, u"4.5"_s},
                               {u"北门店"_s, u"2026-02-01"_s, u"0"_s, u"0"_s, u"0"_s},
                               {u"西门店"_s, u"2026-02-01"_s, u"1"_s, u"2.25"_s, u"2"_s},
                               {u"合计"_s, QString(), u"5"_s, u"8.65"_s, u"7.9"_s}};

// The branches' logs as the head office holds them: 东门店's whole, each entry carrying the
// hash of the one before it; 北门店's first entries sent before the head office kept that
// hash (checked by their numbers), then one that does not carry it; 西门店's with a gap.
const QByteArray Logs = R"sql(
DELETE FROM quorvel.audit_log;
INSERT INTO quorvel.audit_log
    (branch, id, number, logged_at, operator, action, machine, details, hash, previous)
SELECT branch, gen_random_uuid(), number, '2026-01-30 10:00:00', '小王', '上机', '01号', '',
       hash, previous
FROM (VALUES
    ('东门店', 1, 'e1', NULL), ('东门店', 2, 'e2', 'e1'), ('东门店', 3, 'e3', 'e2'),
    ('北门店', 1, 'n1', NULL), ('北门店', 2, 'n2', NULL), ('北门店', 3, 'n3', 'n1'),
    ('北门店', 4, 'n4', 'n3'),
    ('西门店', 1, 'w1', NULL), ('西门店', 2, 'w2', 'w1'), ('西门店', 4, 'w4', 'w2')
) AS logged (branch, number, hash, previous);
)sql";

} // namespace

class TestHistoryBranches : public QObject
{
    Q_OBJECT

    test::ChainHeadOffice headOffice;
    PgServer* server = nullptr;
    std::unique_ptr<TestProgramDir> dir;
    std::unique_ptr<RecordStores> stores;
    ScriptedMessages messages;
    std::unique_ptr<ScriptedFileDialogs> fileDialogs;
    RecordingPrintEngine printer;
    ManualClock clock;
    QString CurrentOperator = u"老板"_s;
    std::unique_ptr<HistoryWindow> window;

    [[nodiscard]] QString connectionFor(const QByteArray& role, int port = 0) const
    {
        return headOffice.connectionFor(role, port);
    }

    HistoryWindow& openWindow(std::optional<HeadOfficeSettings> headOffice)
    {
        window = std::make_unique<HistoryWindow>(
            HistoryServices{stores->history(), messages, *fileDialogs, printer, Cafe, dir->path(),
                            clock, CurrentOperator, std::move(headOffice)},
            nullptr);
        window->show();
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get(), PatienceMs))
            qWarning("the history window never became active");
        return *window;
    }

    template <typename Widget> Widget* find(const QString& name) const
    {
        return control<Widget>(*window, name);
    }
    [[nodiscard]] QTabWidget* tabs() const { return find<QTabWidget>(u"报表标签页"_s); }
    [[nodiscard]] QStringList tabNames() const
    {
        QStringList names;
        for (int tab = 0; tab < tabs()->count(); ++tab)
            names.append(tabs()->tabText(tab));
        return names;
    }
    [[nodiscard]] QList<QStringList> rows() const
    {
        return rowsOf(*find<QTableView>(u"分店列表"_s)->model());
    }
    // What the tab says in place of its rows; empty while it shows them.
    [[nodiscard]] QString note() const
    {
        const auto* label = find<QLabel>(u"分店提示标签"_s);
        return label->isVisible() ? label->text() : QString();
    }
    void click(const QString& name) { QTest::mouseClick(find<QWidget>(name), Qt::LeftButton); }
    void clickTab(int tab)
    {
        QTabBar* bar = tabs()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
        QCOMPARE(tabs()->currentIndex(), tab);
    }
    // The tab once the head office has answered the window's first question.
    void openBranchTab()
    {
        QTRY_COMPARE_WITH_TIMEOUT(tabNames(), LocalTabs + QStringList{u"分店"_s}, PatienceMs);
        clickTab(HistoryWindow::Branches);
    }

    // Types a date as the operator does: tabbed into, the digits, Enter.
    void typeDate(const QString& box, const QDate& date)
    {
        auto* edit = find<QDateEdit>(box);
        edit->clearFocus();
        edit->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(edit, date.toString(u"yyyyMMdd"_s));
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(edit->date(), date);
    }
    void choosePeriod(const QString& grouping, QDate from, QDate to)
    {
        click(grouping);
        typeDate(u"从日期框"_s, from);
        typeDate(u"到日期框"_s, to);
    }

    // The bars of 实收 with the names under them, "name=value".
    [[nodiscard]] QStringList chartBars() const
    {
        QStringList bars;
        const QChart* chart = find<QChartView>(u"分店图表"_s)->chart();
        const auto axes = chart->axes(Qt::Horizontal);
        auto* names = axes.isEmpty() ? nullptr : qobject_cast<QBarCategoryAxis*>(axes.first());
        for (QAbstractSeries* series : chart->series()) {
            const auto* barSeries = qobject_cast<QBarSeries*>(series);
            const QBarSet* set = barSeries ? barSeries->barSets().value(0) : nullptr;
            for (int i = 0; set != nullptr && names != nullptr && i < set->count(); ++i)
                bars.append(names->at(i) + u'=' + Numbers::toText(set->at(i)));
        }
        return bars;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(headOffice.setUp(), qPrintable(headOffice.error()));
        server = &headOffice.server();
        QVERIFY2(server->run(Facts, "quorvel"), qPrintable(server->lastError()));
    }

    void init()
    {
        dir = std::make_unique<TestProgramDir>();
        QVERIFY(dir->isValid());
        RecordStores maker(QuickDatabaseKeyIterations);
        QVERIFY(maker.createTiming(dir->filePath(TimingTable::fileName()), TestPassPhrase));
        QVERIFY(maker.createLedger(dir->filePath(Ledger::fileName()), TestPassPhrase));
        stores = std::make_unique<RecordStores>(QuickDatabaseKeyIterations);
        QVERIFY(stores->openHistory(dir->filePath(History::fileName()), TestPassPhrase));
        clock.set(QDateTime(Today, QTime(12, 0)));
        messages.clear();
        fileDialogs = std::make_unique<ScriptedFileDialogs>();
        printer.previews.clear();
    }

    void cleanup()
    {
        window.reset();
        stores.reset();
        QVERIFY2(!messages.hasQueuedAnswers(), "a message box the test expected never came");
        verifyNoWindowLeftOpen();
    }

    // The owner's role reads every branch: one row per branch and period, branches without
    // takings at 0, records outside the period left out, and exact totals; one bar per
    // branch of its 实收 over the whole period.
    void everyBranchByPeriod_data()
    {
        QTest::addColumn<QString>("grouping");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QList<QStringList>>("expected");
        QTest::addColumn<QStringList>("bars");
        QTest::newRow("by day") << u"按日单选框"_s << QDate(2026, 1, 30) << ByDay
                                << QStringList{u"东门店=4.8"_s, u"北门店=0"_s, u"西门店=3.1"_s};
        // A month that begins before the period counts only the days in it.
        QTest::newRow("by month")
            << u"按月单选框"_s << QDate(2025, 12, 15)
            << QList<QStringList>{{u"东门店"_s, u"2025-12"_s, u"0"_s, u"0"_s, u"0"_s},
                                  {u"北门店"_s, u"2025-12"_s, u"1"_s, u"3"_s, u"3"_s},
                                  {u"西门店"_s, u"2025-12"_s, u"0"_s, u"0"_s, u"0"_s},
                                  {u"东门店"_s, u"2026-01"_s, u"2"_s, u"0.3"_s, u"0.3"_s},
                                  {u"北门店"_s, u"2026-01"_s, u"0"_s, u"0"_s, u"0"_s},
                                  {u"西门店"_s, u"2026-01"_s, u"1"_s, u"1.1"_s, u"1.1"_s},
                                  {u"东门店"_s, u"2026-02"_s, u"1"_s, u"5"_s, u"4.5"_s},
                                  {u"北门店"_s, u"2026-02"_s, u"0"_s, u"0"_s, u"0"_s},
                                  {u"西门店"_s, u"2026-02"_s, u"1"_s, u"2.25"_s, u"2"_s},
                                  {u"合计"_s, QString(), u"6"_s, u"11.65"_s, u"10.9"_s}}
            << QStringList{u"东门店=4.8"_s, u"北门店=3"_s, u"西门店=3.1"_s};
    }
    void everyBranchByPeriod()
    {
        QFETCH(QString, grouping);
        QFETCH(QDate, from);
        QFETCH(QList<QStringList>, expected);
        QFETCH(QStringList, bars);
        openWindow(HeadOfficeSettings{u"东门店"_s, connectionFor("quorvel_owner")});
        openBranchTab();
        QCOMPARE(titlesOf(*find<QTableView>(u"分店列表"_s)->model()),
                 (QStringList{u"分店"_s, u"日期"_s, u"笔数"_s, u"总额"_s, u"实收"_s}));
        choosePeriod(grouping, from, Today);
        QTRY_COMPARE_WITH_TIMEOUT(rows(), expected, PatienceMs);
        QCOMPARE(note(), QString());
        QCOMPARE(chartBars(), bars);
        QVERIFY(find<QPushButton>(u"导出按钮"_s)->isEnabled());
        QVERIFY(messages.shown().isEmpty());
    }

    // Beside the takings, whether the head office holds each branch's log whole: numbers
    // that follow one another, and each entry carrying the hash of the one before it. "完整",
    // or in red the first number where it breaks; for every period chosen.
    void eachBranchsLogIsCheckedAtTheHeadOffice()
    {
        QVERIFY2(server->run(Logs, "quorvel"), qPrintable(server->lastError()));
        openWindow(HeadOfficeSettings{u"东门店"_s, connectionFor("quorvel_owner")});
        openBranchTab();
        const QAbstractItemModel& logs = *find<QTableView>(u"分店操作记录列表"_s)->model();
        const QList<QStringList> expected{{u"东门店"_s, u"3"_s, u"完整"_s},
                                          {u"北门店"_s, u"4"_s, u"第3条起不完整"_s},
                                          {u"西门店"_s, u"3"_s, u"第4条起不完整"_s}};
        QTRY_COMPARE_WITH_TIMEOUT(rowsOf(logs), expected, PatienceMs);
        QCOMPARE(titlesOf(logs),
                 (QStringList{u"分店"_s, u"操作记录条数"_s, u"总店保存的操作记录"_s}));
        QVERIFY(find<QTableView>(u"分店操作记录列表"_s)->isVisible());
        QList<bool> red;
        for (int row = 0; row < logs.rowCount(); ++row)
            red.append(logs.index(row, 2).data(Qt::ForegroundRole).value<QColor>() ==
                       QColor(Qt::red));
        QCOMPARE(red, (QList<bool>{false, true, true}));

        choosePeriod(u"按月单选框"_s, QDate(2025, 12, 15), Today);
        QTRY_VERIFY_WITH_TIMEOUT(!window->readingHeadOffice() && !rows().isEmpty(), PatienceMs);
        QCOMPARE(rowsOf(logs), expected);
        QVERIFY(messages.shown().isEmpty());
    }

    // Only a role that reads every branch gets the tab: not a branch's own role, which the
    // head office's row rules keep to its own rows, nor a café outside a chain.
    void whoGetsTheTab_data()
    {
        QTest::addColumn<QByteArray>("role"); // empty: no section "总店"
        QTest::addColumn<bool>("tab");
        QTest::newRow("the owner") << "quorvel_owner"_ba << true;
        QTest::newRow("a branch") << "东门店"_ba << false;
        QTest::newRow("no head office") << QByteArray() << false;
    }
    void whoGetsTheTab()
    {
        QFETCH(QByteArray, role);
        QFETCH(bool, tab);
        std::optional<HeadOfficeSettings> headOffice;
        if (!role.isEmpty())
            headOffice = HeadOfficeSettings{u"东门店"_s, connectionFor(role)};
        openWindow(headOffice);
        QTRY_VERIFY_WITH_TIMEOUT(!window->readingHeadOffice(), PatienceMs);
        QCOMPARE(tabNames(), tab ? LocalTabs + QStringList{u"分店"_s} : LocalTabs);
    }

    // A head office that cannot be read: the tab says why in place of its rows, and is
    // neither exported nor printed.
    void anUnreadableHeadOffice_data()
    {
        QTest::addColumn<QString>("connection"); // %1: a port where nothing listens
        QTest::addColumn<QString>("why");        // empty: libpq's words, whatever they are
        QTest::newRow("nothing listens")
            << u"host=127.0.0.1 port=%1 dbname=quorvel user=quorvel_owner sslmode=disable"_s
            << QString();
        QTest::newRow("a password in mine.ini")
            << u"host=127.0.0.1 port=%1 user=quorvel_owner password=owner-secret"_s
            << u"连接字符串里不能写口令。口令请写在运行本程序的用户的 ~/.pgpass 文件（权限 "
               u"0600）或连接服务文件里。"_s;
    }
    void anUnreadableHeadOffice()
    {
        QFETCH(QString, connection);
        QFETCH(QString, why);
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        openWindow(HeadOfficeSettings{u"东门店"_s, connection.arg(port)});
        openBranchTab();
        QTRY_VERIFY_WITH_TIMEOUT(!window->readingHeadOffice(), PatienceMs);
        QVERIFY2(note().startsWith(Unreadable), qPrintable(note()));
        if (why.isEmpty())
            QVERIFY2(note().size() > Unreadable.size(), qPrintable(note()));
        else
            QCOMPARE(note(), Unreadable + why);
        QVERIFY(!find<QTableView>(u"分店列表"_s)->isVisible());
        QVERIFY(!find<QPushButton>(u"导出按钮"_s)->isEnabled());
        QVERIFY(!find<QPushButton>(u"打印按钮"_s)->isEnabled());
        QVERIFY(messages.shown().isEmpty());
    }

    // The owner's report never goes on without TLS either: a server that declines it is sent
    // no start-up message in the clear, and the tab says why it could not read.
    void theReportNeverSkipsTls_data()
    {
        QTest::addColumn<QString>("connection"); // %1: the declining server's port
        QTest::addColumn<QByteArray>("host");    // PGHOST, when set
        QTest::newRow("a string ending in a backslash")
            << u"host=127.0.0.1 port=%1 dbname=quorvel user=quorvel_owner application_name=x\\"_s
            << QByteArray();
        QTest::newRow("the host from PGHOST")
            << u"port=%1 dbname=quorvel user=quorvel_owner"_s << QByteArray("127.0.0.1");
    }
    void theReportNeverSkipsTls()
    {
        QFETCH(QString, connection);
        QFETCH(QByteArray, host);
        DecliningServer declining;
        QVERIFY(declining.isListening());
        ScopedEnvironment environment;
        if (!host.isEmpty())
            environment.set("PGHOST", host);
        openWindow(HeadOfficeSettings{u"东门店"_s, connection.arg(declining.port())});
        openBranchTab();
        QTRY_VERIFY_WITH_TIMEOUT(!window->readingHeadOffice(), PatienceMs);
        QCOMPARE(declining.startups(), 0);
        QVERIFY(declining.tlsRequests() > 0);
        QVERIFY2(note().startsWith(Unreadable) && note().contains(u"SSL"), qPrintable(note()));
    }

    // A network that falls silent holds up only the tab: it says that it is reading, the
    // other tabs go on working, and the rows come once the network is back.
    void aSilentNetworkLeavesTheWindowUsable()
    {
        StallingProxy proxy(server->port());
        QVERIFY(proxy.isListening());
        openWindow(HeadOfficeSettings{u"东门店"_s, connectionFor("quorvel_owner", proxy.port())});
        openBranchTab();
        QTRY_VERIFY_WITH_TIMEOUT(!window->readingHeadOffice(), PatienceMs);
        QCOMPARE(note(), QString());

        proxy.stall();
        typeDate(u"从日期框"_s, QDate(2026, 1, 30));
        QCOMPARE(note(), Reading);
        QCOMPARE(rows(), QList<QStringList>{});
        QVERIFY(!find<QPushButton>(u"导出按钮"_s)->isEnabled());
        clickTab(HistoryWindow::Takings);
        QVERIFY(find<QPushButton>(u"导出按钮"_s)->isEnabled());
        clickTab(HistoryWindow::Branches);
        QCOMPARE(note(), Reading);
        QVERIFY(window->readingHeadOffice());

        proxy.resume();
        QTRY_COMPARE_WITH_TIMEOUT(rows(), ByDay, PatienceMs);
        QCOMPARE(note(), QString());
        QVERIFY(find<QPushButton>(u"导出按钮"_s)->isEnabled());
    }

    // "导出…" and "打印…" take the tab as the other tabs are taken: the same file, the
    // printout under the café's name, the tab and the period.
    void theTabIsExportedAndPrinted()
    {
        openWindow(HeadOfficeSettings{u"东门店"_s, connectionFor("quorvel_owner")});
        openBranchTab();
        choosePeriod(u"按日单选框"_s, QDate(2026, 1, 30), Today);
        QTRY_COMPARE_WITH_TIMEOUT(rows(), ByDay, PatienceMs);

        const QString file = dir->filePath(u"分店.csv"_s);
        fileDialogs->answerNext(file);
        messages.answerNext(MessageAnswer::Ok);
        click(u"导出按钮"_s);
        QCOMPARE(describeAll(messages),
                 QStringList{describe(MessageIcon::Information, u"导出"_s,
                                      u"已将9条记录导出到文件“"_s + QDir::toNativeSeparators(file) +
                                          u"”。"_s)});
        QByteArray csv = "\xEF\xBB\xBF"_ba + u"分店,日期,笔数,总额,实收\r\n"_s.toUtf8();
        for (const QStringList& row : ByDay)
            csv += row.join(u',').toUtf8() + "\r\n";
        QCOMPARE(dir->readFile(u"分店.csv"_s), csv);

        click(u"打印按钮"_s);
        QCOMPARE(printer.previews.size(), 1);
        const QString pdfPath = dir->filePath(u"printout.pdf"_s);
        QVERIFY(printer.writeLastPreview(pdfPath));
        const PrintedPages pdf(pdfPath);
        const std::optional<QString> text = pdf.text(1);
        QVERIFY2(text.has_value(), qPrintable(pdf.error()));
        for (const QString& expected :
             {u"星光网吧 分店 2026-01-30 至 2026-02-01"_s, u"操作员：老板"_s, u"西门店"_s,
              u"2.25"_s, u"8.65"_s, u"7.9"_s})
            QVERIFY2(text->contains(expected), qPrintable(expected + u'\n' + *text));
    }
};

QTEST_MAIN(TestHistoryBranches)
#include "tst_historybranches.moc"
