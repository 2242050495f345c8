#include "Desk.h"
#include "ModalStep.h"
#include "Patience.h"
#include "PgServer.h"
#include "ScriptedMessages.h"
#include "TestProgramDir.h"
#include "Typing.h"
#include "app/MainWindow.h"
#include "headoffice/HeadOfficeSchema.h"
#include "platform/Gbk.h"
#include "sessions/MachineTableModel.h"
#include "storage/RecordStores.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <memory>

using namespace quorvel;
using namespace Qt::StringLiterals;

using test::control;
using test::describe;
using test::describeAll;
using test::Desk;
using test::ModalStep;

namespace {

// Nobody listens there: a connection fails at once, without a name to look up.
const QString Unreachable = u"host=127.0.0.1 port=1 sslmode=disable"_s;

} // namespace

// The café as a branch of its chain, seen from the counter: the status bar's panel for the
// head office, and what the start says of settings it cannot use.
class TestHeadOfficeBranch : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestProgramDir> dir;
    std::unique_ptr<Desk> desk;

    // "mine.ini" with `headOffice` appended as it stands ("[总店]" lines, or nothing).
    void writeSettings(const QString& headOffice)
    {
        const std::optional<QByteArray> bytes =
            Gbk::encode(u"[基本]\r\n名称=星光网吧\r\n机器=20\r\n[费率]\r\n最小费率=2\r\n"
                        u"最小时间=60\r\n类型=1\r\n"_s +
                        headOffice);
        QVERIFY(bytes.has_value());
        QVERIFY(dir->writeFile(u"mine.ini"_s, *bytes));
    }

    MainWindow& window() { return *desk->window; }
    [[nodiscard]] QLabel* panel() const { return desk->window->findChild<QLabel*>(u"面板4"_s); }
    [[nodiscard]] Outbox& outbox() const { return desk->stores.history().outbox(); }

    // The window shown, 老板 logged in; the start's boxes (`startBoxes` of them, after the
    // databases' creation) answered OK and kept for the test to read.
    void openReady(int startBoxes = 0)
    {
        test::agreeToCreateMissingDatabases(desk->messages, dir->path());
        for (int box = 0; box < startBoxes; ++box)
            desk->messages.answerNext(MessageAnswer::Ok);
        desk->open();
        QVERIFY(!desk->messages.hasQueuedAnswers());
        desk->CurrentOperator = u"老板"_s;
        window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
    }

    // The messages of the start but the databases' creation.
    [[nodiscard]] QStringList startMessages() const
    {
        QStringList said = describeAll(desk->messages);
        said.removeIf([](const QString& box) { return box.contains(u"数据库"_s); });
        return said;
    }

    void startSession(int row)
    {
        auto* list = control<QTableView>(window(), u"超级列表框"_s);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(desk->table.index(row, 0)).center());
        control<QRadioButton>(window(), u"计时单选框"_s)->click();
        test::typeIntoDropDown(control<QComboBox>(window(), u"押金编辑框"_s), {});
        control<QPushButton>(window(), u"按钮1"_s)->click();
        QCOMPARE(desk->table.row(row).state, u"计时"_s);
    }

    void checkOut(int row)
    {
        auto* list = control<QTableView>(window(), u"超级列表框"_s);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(desk->table.index(row, 0)).center());
        ModalStep step(
            [](QDialog& dialog) { control<QAbstractButton>(dialog, u"确认下机按钮"_s)->click(); });
        desk->messages.answerNext(MessageAnswer::Yes); // 确认下机？
        desk->menuItem(u"下机"_s)->trigger();
        QVERIFY(step.ran());
        QVERIFY(desk->table.row(row).state == SessionState::Idle);
    }

private slots:
    void init()
    {
        dir = std::make_unique<test::TestProgramDir>();
        QVERIFY(dir->isValid());
        QVERIFY(QDir(dir->path()).mkpath(u"Skins"_s));
        QVERIFY(dir->writeFile(u"Skins/mxskin21.skn"_s, QByteArrayLiteral("skin")));
        desk = std::make_unique<Desk>(dir->path());
    }

    void cleanup()
    {
        desk.reset();
        test::verifyNoWindowLeftOpen();
    }

    // A café on its own has four panels, says nothing of a head office, and queues nothing.
    void aCafeOnItsOwn_data()
    {
        QTest::addColumn<QString>("headOffice");
        QTest::newRow("no section") << QString();
        QTest::newRow("a section left empty") << u"[总店]\r\n分店=\r\n连接=\r\n"_s;
    }
    void aCafeOnItsOwn()
    {
        QFETCH(QString, headOffice);
        writeSettings(headOffice);
        openReady();
        QCOMPARE(startMessages(), QStringList());
        QVERIFY(panel() == nullptr);
        QCOMPARE(control<QStatusBar>(window(), u"状态条1"_s)->findChildren<QLabel*>().size(), 4);
        startSession(0);
        QVERIFY(!outbox().isQueueing());
        QCOMPARE(outbox().pendingCount(), std::optional<qint64>(0));
    }

    // A head office that cannot be reached: the fifth panel, between the idle count and the
    // home page, says so with libpq's reason as its tooltip, while the facts wait in the
    // history; the window keeps its width.
    void anUnreachableHeadOfficeIsShown()
    {
        writeSettings(u"[总店]\r\n分店=南门店\r\n连接="_s + Unreachable + u"\r\n"_s);
        openReady();
        QCOMPARE(startMessages(), QStringList());
        QLabel* shown = panel();
        QVERIFY(shown != nullptr);
        QCOMPARE(shown->parentWidget(), control<QStatusBar>(window(), u"状态条1"_s));
        QVERIFY(shown->isVisible());
        QVERIFY(shown->x() > control<QLabel>(window(), u"面板2"_s)->x());
        QVERIFY(shown->x() < control<QLabel>(window(), u"面板3"_s)->x());
        QCOMPARE(window().size(), QSize(800, 600));

        startSession(0);
        checkOut(0);
        QTRY_COMPARE_WITH_TIMEOUT(shown->text(), u"总店：无法连接"_s, test::PatienceMs);
        QVERIFY2(shown->toolTip().startsWith(u"不能连接到总店："_s) &&
                     shown->toolTip().contains(u"127.0.0.1"_s),
                 qPrintable(shown->toolTip()));
        // Whole, whatever its text.
        QTRY_VERIFY_WITH_TIMEOUT(shown->width() >= shown->sizeHint().width(), test::PatienceMs);
        QCOMPARE(window().size(), QSize(800, 600));
        // 上机, 下机 and the check-out's record.
        QCOMPARE(outbox().pendingCount(), std::optional<qint64>(3));
    }

    // Settings the program cannot use are said once at the start; the counter works on, its
    // facts kept in the history for when the settings are mended, and the panel shows why.
    void settingsThatCannotBeUsedAreSaidAtStart_data()
    {
        QTest::addColumn<QString>("headOffice");
        QTest::addColumn<QString>("problem");
        QTest::newRow("a password") << u"分店=南门店\r\n连接=host=127.0.0.1 port=1 password=xyz"_s
                                    << u"连接字符串里不能写口令。口令请写在运行本程序的用户的 "
                                       u"~/.pgpass 文件（权限 0600）或连接服务文件里。"_s;
        QTest::newRow("a broken string")
            << u"分店=南门店\r\n连接=host=127.0.0.1 port"_s
            << u"连接字符串有误：missing \"=\" after \"port\" in connection info string"_s;
        QTest::newRow("no branch") << u"分店=\r\n连接="_s + Unreachable << u"没有填写分店名称。"_s;
        QTest::newRow("a branch too long")
            << u"分店=南门店一二三四五六七八九十一二三四\r\n连接="_s + Unreachable
            << u"分店名称太长：最多32个字节（16个汉字）。"_s;
    }
    void settingsThatCannotBeUsedAreSaidAtStart()
    {
        QFETCH(QString, headOffice);
        QFETCH(QString, problem);
        writeSettings(u"[总店]\r\n"_s + headOffice + u"\r\n"_s);
        openReady(1);
        QCOMPARE(
            startMessages(),
            QStringList{describe(MessageIcon::Exclamation, u"总店"_s,
                                 u"总店设置有误："_s + problem +
                                     u"\n本店照常营业，数据先保存在本机，设置改正后再发送。"_s)});
        QLabel* shown = panel();
        QVERIFY(shown != nullptr);
        QCOMPARE(shown->text(), u"总店：无法连接"_s);
        QCOMPARE(shown->toolTip(), problem);

        desk->messages.clear();
        startSession(3);
        checkOut(3);
        QCOMPARE(describeAll(desk->messages),
                 QStringList{describe(MessageIcon::Information, u"确认"_s, u"确认下机？"_s,
                                      MessageButtons::YesNo)});
        QCOMPARE(desk->stores.ledger().count(), 1);
        QCOMPARE(outbox().pendingCount(), std::optional<qint64>(3));
        QCOMPARE(shown->text(), u"总店：无法连接"_s);
    }

    // With its head office there, the facts go to it under the branch's name and leave the
    // history, and the panel says all is sent. A server that goes away is shown; what waited
    // meanwhile reaches it once it is back.
    void factsReachTheHeadOffice()
    {
        test::PgServer server;
        QVERIFY2(server.isRunning(), qPrintable(server.error()));
        writeSettings(u"[总店]\r\n分店=南门店\r\n连接="_s +
                      QString::fromUtf8(server.superuserConnection()) + u"\r\n"_s);
        openReady();
        QCOMPARE(startMessages(), QStringList());
        QLabel* shown = panel();
        QVERIFY(shown != nullptr);
        startSession(0);
        checkOut(0);
        QTRY_COMPARE_WITH_TIMEOUT(outbox().pendingCount(), std::optional<qint64>(0),
                                  test::PatienceMs);
        QCOMPARE(shown->text(), u"总店：已同步"_s);
        QCOMPARE(shown->toolTip(), QString());
        const auto sent = [&server](const QByteArray& sql) {
            return server.query(sql).value_or(QList<QStringList>{{server.lastError()}});
        };
        QCOMPARE(sent("SELECT branch, action FROM quorvel.audit_log ORDER BY number"),
                 (QList<QStringList>{{u"南门店"_s, u"上机"_s}, {u"南门店"_s, u"下机"_s}}));
        QCOMPARE(sent("SELECT branch, machine FROM quorvel.ledger_records"),
                 (QList<QStringList>{{u"南门店"_s, u"01号"_s}}));

        QVERIFY2(server.stop(), qPrintable(server.error()));
        startSession(1);
        QTRY_COMPARE_WITH_TIMEOUT(shown->text(), u"总店：无法连接"_s, test::PatienceMs);
        QVERIFY(!shown->toolTip().isEmpty());
        QCOMPARE(outbox().pendingCount(), std::optional<qint64>(1));
        QVERIFY2(server.start(), qPrintable(server.error()));
        QTRY_COMPARE_WITH_TIMEOUT(outbox().pendingCount(), std::optional<qint64>(0),
                                  test::PatienceMs);
        QCOMPARE(shown->text(), u"总店：已同步"_s);
        QCOMPARE(sent("SELECT count(*) FROM quorvel.audit_log"), QList<QStringList>{{u"3"_s}});
    }

    // A café whose log differs from what its head office holds (here a history made anew,
    // while the head office keeps the entries of the one before) is told once, in a notice
    // that stops nothing, and the panel keeps saying it. Its first entry, written before the
    // connection, took a number the head office holds and stays out; the next ones are
    // numbered past the head office's newest.
    void aLogThatDiffersIsSaidOnce()
    {
        using namespace std::chrono_literals;
        test::PgServer server;
        QVERIFY2(server.isRunning(), qPrintable(server.error()));
        {
            PgConnection owner;
            QVERIFY(owner.connect(server.superuserConnection(), 20s));
            QCOMPARE(HeadOfficeSchema::ensure(owner, 20s), QString());
        }
        QVERIFY2(server.run("INSERT INTO quorvel.audit_log (branch, id, number, logged_at, "
                            "operator, action, machine, details, hash) SELECT '南门店', "
                            "gen_random_uuid(), n, '2026-11-30 10:00:00', '老板', '收帐', '', '', "
                            "md5(n::text) FROM generate_series(1, 2) n"),
                 qPrintable(server.lastError()));
        writeSettings(u"[总店]\r\n分店=南门店\r\n连接="_s +
                      QString::fromUtf8(server.superuserConnection()) + u"\r\n"_s);
        openReady();
        QLabel* shown = panel();
        QVERIFY(shown != nullptr);
        startSession(0);
        const QString said = u"本店的操作记录与总店保存的不符：第1条起不同。"_s;
        QTRY_COMPARE_WITH_TIMEOUT(shown->text(), u"总店：记录不符"_s, test::PatienceMs);
        QCOMPARE(shown->toolTip(), said);
        QCOMPARE(startMessages(), QStringList{describe(MessageIcon::Exclamation, u"总店"_s, said)});
        desk->messages.closeNotices();

        checkOut(0);
        QTRY_COMPARE_WITH_TIMEOUT(outbox().pendingCount(), std::optional<qint64>(0),
                                  test::PatienceMs);
        const auto sent = [&server](const QByteArray& sql) {
            return server.query(sql).value_or(QList<QStringList>{{server.lastError()}});
        };
        QCOMPARE(
            sent("SELECT number, action FROM quorvel.audit_log ORDER BY number"),
            (QList<QStringList>{{u"1"_s, u"收帐"_s}, {u"2"_s, u"收帐"_s}, {u"3"_s, u"下机"_s}}));

        // Found again at the next connection, and not said again.
        desk->messages.clear();
        QVERIFY2(server.stop(), qPrintable(server.error()));
        startSession(1);
        QTRY_VERIFY_WITH_TIMEOUT(shown->toolTip().startsWith(said + u'\n'), test::PatienceMs);
        QCOMPARE(shown->text(), u"总店：记录不符"_s);
        QVERIFY2(server.start(), qPrintable(server.error()));
        QTRY_COMPARE_WITH_TIMEOUT(outbox().pendingCount(), std::optional<qint64>(0),
                                  test::PatienceMs);
        QTRY_COMPARE_WITH_TIMEOUT(shown->toolTip(), said, test::PatienceMs);
        QCOMPARE(shown->text(), u"总店：记录不符"_s);
        QCOMPARE(startMessages(), QStringList());
        QCOMPARE(sent("SELECT max(number), count(*) FROM quorvel.audit_log"),
                 (QList<QStringList>{{u"4"_s, u"4"_s}}));
    }

    // The owner's head office refuses the records of machine 01: 01's check-out is kept
    // aside, 02's and everything after it arrive, and the panel says how many were refused,
    // with the server's reason as its tooltip. Once the owner has mended the head office, a
    // successful "测试连接" sends the refused record again.
    void aRefusedCheckOutHoldsUpNothing()
    {
        test::PgServer server;
        QVERIFY2(server.isRunning(), qPrintable(server.error()));
        writeSettings(u"[总店]\r\n分店=南门店\r\n连接="_s +
                      QString::fromUtf8(server.superuserConnection()) + u"\r\n"_s);
        openReady();
        // "设置" is for the administrator.
        QVERIFY(desk->userFile.SeedDefaultAccounts({u"老板"_s}, {u"d1"_s}, {u"管理员"_s},
                                                   {u"管理员"_s}, {u"真"_s}));
        QLabel* shown = panel();
        QVERIFY(shown != nullptr);
        const auto sent = [&server](const QByteArray& sql) {
            return server.query(sql).value_or(QList<QStringList>{{server.lastError()}});
        };
        startSession(0);
        // The head office's tables are made once the first fact arrives.
        QTRY_COMPARE_WITH_TIMEOUT(outbox().pendingCount(), std::optional<qint64>(0),
                                  test::PatienceMs);
        QVERIFY2(server.run("ALTER TABLE quorvel.ledger_records ADD CONSTRAINT c "
                            "CHECK (machine <> '01号')"),
                 qPrintable(server.lastError()));
        checkOut(0);
        startSession(1);
        checkOut(1);
        QTRY_VERIFY_WITH_TIMEOUT(shown->text() == u"总店：拒收 1 条"_s &&
                                     outbox().pendingCount() == std::optional<qint64>(0),
                                 test::PatienceMs);
        QVERIFY2(shown->toolTip().contains(u"violates check constraint \"c\""_s),
                 qPrintable(shown->toolTip()));
        QCOMPARE(sent("SELECT machine FROM quorvel.ledger_records"),
                 QList<QStringList>{{u"02号"_s}});
        QCOMPARE(sent("SELECT count(*) FROM quorvel.audit_log"), QList<QStringList>{{u"4"_s}});

        QVERIFY2(server.run("ALTER TABLE quorvel.ledger_records DROP CONSTRAINT c"),
                 qPrintable(server.lastError()));
        desk->messages.clear();
        desk->messages.answerNext(MessageAnswer::Ok);
        ModalStep step([](QDialog& dialog) {
            auto* tabs = control<QTabWidget>(dialog, u"选择夹1"_s);
            QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {},
                              tabs->tabBar()->tabRect(3).center());
            QCOMPARE(tabs->currentIndex(), 3);
            QTest::mouseClick(control<QPushButton>(dialog, u"测试连接按钮"_s), Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(control<QPushButton>(dialog, u"测试连接按钮"_s)->text(),
                                      u"测试连接"_s, test::PatienceMs);
            QTest::mouseClick(control<QPushButton>(dialog, u"设置取消按钮"_s), Qt::LeftButton);
        });
        desk->menuItem(u"&O.设置"_s)->trigger();
        QVERIFY(step.ran());
        QVERIFY(!step.leftOpen());
        QCOMPARE(describeAll(desk->messages),
                 QStringList{describe(MessageIcon::Information, u"测试连接"_s,
                                      u"连接成功：总店数据库已就绪。"_s)});
        QTRY_COMPARE_WITH_TIMEOUT(shown->text(), u"总店：已同步"_s, test::PatienceMs);
        QCOMPARE(shown->toolTip(), QString());
        QCOMPARE(sent("SELECT machine FROM quorvel.ledger_records ORDER BY machine"),
                 (QList<QStringList>{{u"01号"_s}, {u"02号"_s}}));
    }
};

QTEST_MAIN(TestHeadOfficeBranch)
#include "tst_headofficebranch.moc"
