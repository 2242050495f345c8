/*
 * Exercises the counter's main window from end to end, the way an operator would use it. Each test
 * builds a Desk on a fresh program directory that holds a GBK "mine.ini" and a default skin. It
 * then works the window through clicks on its list, radio buttons, drop-downs, menu items and
 * toolbar buttons. Message boxes are answered in advance through the Desk's scripted messages, and
 * each modal dialog is handled by a ModalStep callback that is set up before the command that
 * opens it. Time moves only through the Desk's clock, which a test sets before each tick it runs
 * by hand. Results are read back from the table model, the window's status panels, the sounds
 * played and the encrypted databases on disk, which the helpers decrypt with the Desk's pass
 * phrase.
 */
#include "ColourContrast.h"
#include "DatabaseQuestions.h"
#include "Desk.h"
#include "FullDisk.h"
#include "ModalStep.h"
#include "Patience.h"
#include "RecordingPrintEngine.h"
#include "ScriptedFileDialogs.h"
#include "ScriptedMessages.h"
#include "ShippedSkins.h"
#include "StoredRecords.h"
#include "TestDoubles.h"
#include "TestKeyLimits.h"
#include "TestProgramDir.h"
#include "Typing.h"
#include "app/CounterServices.h"
#include "app/MainWindow.h"
#include "platform/Gbk.h"
#include "platform/SkinFile.h"
#include "sessions/MachineTable.h"
#include "sessions/MachineTableModel.h"
#include "storage/DatabaseSchemas.h"
#include "storage/Ledger.h"
#include "storage/RecordDatabases.h"
#include "storage/RecordStores.h"
#include "storage/SettingsFile.h"
#include "storage/UserFile.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <sqlite3.h>

using namespace quorvel;
using namespace Qt::StringLiterals;

using test::contrast;
using test::control;
using test::describeAll;
using test::Desk;
using test::ModalStep;

// QFETCH can only read a data column whose type is a registered metatype, and
// enterOnADestructiveQuestionDestroysNothing has a column of MessageButtons.
Q_DECLARE_METATYPE(MessageButtons)

namespace {

// Refers to the same phrase the Desk encrypts its databases with, so the record readers below can
// decrypt what the window committed.
const QByteArray& PassPhrase = test::DeskPassPhrase;
// Every clock setting uses this one fixed day, so a session's elapsed time is simply the
// difference between two times of day.
const QDate Day(2004, 3, 7);
// Both seeded operators get this same digest, so they differ only in their category and their
// right.
const QString AnyDigest = u"21232f297a57a5a743894a0e4a801fc3"_s;

// Produces an information box in the same form describeAll produces, so a whole sequence of shown
// boxes can be checked with one QCOMPARE; most boxes here carry only Ok, hence the default.
QString information(const QString& title, const QString& text,
                    MessageButtons buttons = MessageButtons::Ok)
{
    return test::describe(MessageIcon::Information, title, text, buttons);
}

// Flattens a row into its column texts in MachineColumn order. The timing database's stored
// records are compared in that same order, so a table row and its stored record compare directly.
QStringList cells(const MachineRow& row)
{
    QStringList result;
    // Casts each index to MachineColumn, so every value from 0 up to MachineColumnCount minus 1 is
    // read as one column.
    for (int column = 0; column < MachineColumnCount; ++column)
        result.append(row.cell(static_cast<MachineColumn>(column)));
    return result;
}

// Machine numbers count from 1, so the row at index r is idleCells(r + 1); callers use this as the
// expected value after check-outs, resets and rebuilds.
QStringList idleCells(int number)
{
    return cells(MachineRow::idle(number));
}

// These are the fields read from "zb.edb", in the order each expected ledger row lists them: the
// time, the operator, the machine, the two amounts, and how the charge was made.
const QStringList LedgerFields{u"日期"_s,  u"管理员"_s,   u"机器号"_s,
                               u"金额2"_s, u"实际收费"_s, u"收费方式"_s};

// The colour farthest from `background` within `area` of `image`: the ink of its text.
QColor ink(const QImage& image, const QRect& area, const QColor& background)
{
    // The search starts from the background itself, so an area with nothing but background returns
    // the background, and any contrast check made against it then fails.
    QColor farthest = background;
    // QRect's bottom() and right() are inclusive, so the <= bounds cover the last row and column
    // of the area as well.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // The comparison is strict, so among pixels of equal contrast the first one scanned is
            // kept.
            if (contrast(pixel, background) > contrast(farthest, background))
                farthest = pixel;
        }
    }
    return farthest;
}

// Tries to open the file with a fresh reader and the given phrase, where nullopt means no phrase,
// and reports only whether it opened; the first-start test uses it to show that other keys are
// refused.
bool opens(const QString& path, const std::optional<QByteArray>& phrase)
{
    RecordDatabases reader(test::QuickDatabaseKeyIterations);
    return reader.OpenDatabase(path, u"check"_s, phrase);
}

} // namespace

// The tests share `dir` and `desk`, which init() creates anew for each test function and cleanup()
// tears down. Every helper acts on whatever Desk is current at the time, so replacing `desk` in
// the middle of a test plays the program ending and starting again.
class TestMainWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestProgramDir> dir;
    // Assigning a new Desk first builds the new one and then destroys the old one, whose window
    // saves its table as it goes. A later open() therefore reads what the old window left behind.
    // Resetting `desk` closes the program without starting another.
    std::unique_ptr<Desk> desk;

    // "mine.ini" as a café writes it: GBK, CR LF.
    void writeSettings(const QString& cafeName, const QString& skin = {},
                       const QString& unitPrice = u"2"_s)
    {
        // 机器=20 gives the twenty machines that openReady expects as table rows. `unitPrice` fills
        // 最小费率, and the lines use CR LF as the overview comment above describes.
        QString text =
            u"[基本]\r\n名称=%1\r\n机器=20\r\n[费率]\r\n最小费率=%2\r\n最小时间=60\r\n类型=1\r\n"_s
                .arg(cafeName, unitPrice);
        // The skin section is written only when a skin is given; without it the program falls back
        // to Skins/mxskin21.skn, as theSkinIsChosen shows.
        if (!skin.isEmpty())
            text += u"[皮肤]\r\n名称=%1\r\n"_s.arg(skin);
        // Encoding yields nullopt for text that GBK cannot hold. QVERIFY then returns from this
        // helper only, and the calling test goes on without a settings file.
        const std::optional<QByteArray> bytes = Gbk::encode(text);
        QVERIFY(bytes.has_value());
        QVERIFY(dir->writeFile(u"mine.ini"_s, *bytes));
    }

    // Creates the file that theSkinIsChosen expects to be applied when the configured skin is
    // missing.
    void writeDefaultSkin()
    {
        QVERIFY(QDir(dir->path()).mkpath(u"Skins"_s));
        QVERIFY(dir->writeFile(u"Skins/mxskin21.skn"_s, QByteArrayLiteral("skin")));
    }

    // 老板 administers; 小王 belongs to "网管", which has no right.
    void seedOperators()
    {
        // The lists run in parallel by index: entry 0 is 老板 with 管理员, 管理员 and 真, and entry 1 is 小王
        // with 网管, 网管 and 假.
        QVERIFY(desk->userFile.SeedDefaultAccounts({u"老板"_s, u"小王"_s}, {AnyDigest, AnyDigest},
                                                   {u"管理员"_s, u"网管"_s},
                                                   {u"管理员"_s, u"网管"_s}, {u"真"_s, u"假"_s}));
    }

    // The window on a fresh directory whose databases the first start has created,
    // shown, with what the start-up said forgotten.
    void openReady()
    {
        // No answers are queued here, yet the first start on a fresh directory still shows its
        // four database boxes and goes on to create both files (see
        // theFirstStartCreatesBothDatabases), so the table holds twenty rows afterwards.
        desk->open();
        QCOMPARE(desk->table.rowCount(), 20);
        // The window must be shown before any click, because clickRow takes its target from the
        // list's visualRect, which needs a laid-out, exposed widget.
        showWindow();
        // Clears the start-up's boxes and sounds, so a test's expectations count only what the
        // test itself causes.
        desk->messages.clear();
        desk->sound.played.clear();
    }

    // The program closed and started again on the same directory.
    void restart()
    {
        // The old Desk is destroyed only when this assignment completes, and that saves its table
        // before the open() below reads the same directory.
        desk = std::make_unique<Desk>(dir->path());
        desk->open();
        showWindow();
    }

    void showWindow()
    {
        desk->window->show();
        // Waits until the window is exposed, so clicks, focus and grabs all land on a painted
        // window.
        QVERIFY(QTest::qWaitForWindowExposed(desk->window.get()));
    }

    MainWindow& window() { return *desk->window; }
    // Each widget is found by its object name through control<>; the tests reach every control
    // this way, never by its position in the layout.
    QTableView* list() { return control<QTableView>(window(), u"超级列表框"_s); }
    QComboBox* selector() { return control<QComboBox>(window(), u"机器列表框"_s); }

    // Clicks the centre of the row's first cell in the viewport, as a mouse would, so the window's
    // own selection handling runs; that handling also moves the selector, as endingASession
    // checks.
    void clickRow(int row)
    {
        const QRect cell = list()->visualRect(desk->table.index(row, 0));
        // visualRect gives an invalid rectangle for an index the view cannot place, and the helper
        // stops there rather than click at (0, 0).
        QVERIFY(cell.isValid());
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, cell.center());
        // Fails when the click missed its row, so a test never goes on to act on the wrong
        // machine.
        QCOMPARE(list()->currentIndex().row(), row);
    }

    // With the defaults it starts a timed session, though the limit and deposit drop-downs are
    // still typed into, with empty text.
    void startSession(int row, const QString& limit = {}, const QString& deposit = {},
                      bool limited = false)
    {
        clickRow(row);
        // Chooses 限时 or 计时 before typing, matching the order an operator follows on the form.
        control<QRadioButton>(window(), limited ? u"限时单选框"_s : u"计时单选框"_s)->click();
        test::typeIntoDropDown(control<QComboBox>(window(), u"限时编辑框"_s), limit);
        test::typeIntoDropDown(control<QComboBox>(window(), u"押金编辑框"_s), deposit);
        // 按钮1 is the start button, and it starts whichever machine the click just selected.
        control<QPushButton>(window(), u"按钮1"_s)->click();
    }

    // Sets the fake clock to `time` on Day and runs exactly one timing tick directly, so the
    // outcome never depends on when the window's QTimer fires.
    void tickAt(const QTime& time)
    {
        desk->clock.set(QDateTime(Day, time));
        window().runTimingTick();
    }

    QAction* menuItem(const QString& caption) { return desk->menuItem(caption); }

    QListWidget* notice() { return control<QListWidget>(window(), u"提醒列表框"_s); }
    // Returns the notice's lines in display order, which theNoticeListsEveryWarnedSession expects
    // to follow the machine numbers.
    [[nodiscard]] QStringList noticeLines()
    {
        QStringList lines;
        for (int i = 0; i < notice()->count(); ++i)
            lines.append(notice()->item(i)->text());
        return lines;
    }

    // 03号 time-limited to 1.5 hours from 09:05, warned at 10:31 with 4 minutes left.
    void warnedAtFourMinutesLeft()
    {
        // Row 2 is 03号, limited to 90 minutes from 09:05, so its limit is 10:35; at 10:31 four
        // minutes remain, inside the default 5-minute warning.
        startSession(2, u"1.5"_s, u"10"_s, true);
        tickAt(QTime(10, 31));
        QCOMPARE(noticeLines(), QStringList{u"03号机器还有4分钟到时间"_s});
        // The warning chime is played from the wav folder of the program directory, once, at the
        // first tick that warns.
        QCOMPARE(desk->sound.played, QStringList{dir->path() + u"/wav/提醒.wav"_s});
    }

    // The button a person reads the caption on.
    QAbstractButton* toolbarButton(const QString& caption)
    {
        QToolBar* toolbar = control<QToolBar>(window(), u"工具条1"_s);
        for (QAction* action : toolbar->actions()) {
            // A toolbar action whose widget is not a button yields null from the cast and is
            // skipped.
            auto* button = qobject_cast<QAbstractButton*>(toolbar->widgetForAction(action));
            if (button && button->text() == caption)
                return button;
        }
        // qFatal never returns, so the whole test run ends when no button has the caption.
        qFatal("no toolbar button %s", qPrintable(caption));
    }

    // Decrypts "bak.edb" afresh from disk on every call, so it shows what was committed to the
    // file rather than the table held in memory.
    [[nodiscard]] QList<QStringList> timingRecords() const
    {
        return test::storedRecords(dir->filePath(u"bak.edb"_s), PassPhrase,
                                   test::TimingFieldNames());
    }
    [[nodiscard]] QList<QStringList> ledgerRecords() const
    {
        return test::storedRecords(dir->filePath(u"zb.edb"_s), PassPhrase, LedgerFields);
    }

    // Lists only "*.bad" files sorted by name; rebuilds and unopenable databases leave their old
    // file under such a name (see anUnopenableTimingDatabaseIsReplaced for the full form).
    [[nodiscard]] QStringList asideFiles() const
    {
        return QDir(dir->path()).entryList({u"*.bad"_s}, QDir::Files, QDir::Name);
    }

    // What the program directory holds, the disk's filler aside: each file by name, a
    // database by its records (a page SQLCipher writes again gets a fresh random start, so
    // its bytes may differ where its content does not).
    [[nodiscard]] QMap<QString, QString> programFiles() const
    {
        QMap<QString, QString> files;
        // Hidden files are included, so every file the program leaves in its directory takes part
        // in the comparison.
        for (const QString& name : QDir(dir->path()).entryList(QDir::Files | QDir::Hidden)) {
            if (name == u"bak.edb")
                files.insert(name, test::describeRecords(timingRecords()));
            else if (name == u"zb.edb")
                files.insert(name, test::describeRecords(ledgerRecords()));
            else if (name != u"filler")
                files.insert(name, QString::fromLatin1(dir->readFile(name).toHex()));
        }
        return files;
    }

    // A check-out of the list's row as the operator confirms it, the money as shown;
    // `boxesAfter` boxes that follow it are answered OK.
    void checkOut(int row, int boxesAfter = 0)
    {
        // The ModalStep must exist before the trigger, because the check-out dialog is modal and
        // trigger() returns only after it has closed. The queued answers are used up in the order
        // the boxes appear: the confirmation first, then the OKs.
        clickRow(row);
        ModalStep step(
            [](QDialog& dialog) { control<QAbstractButton>(dialog, u"确认下机按钮"_s)->click(); });
        desk->messages.answerNext(MessageAnswer::Yes); // 确认下机？
        for (int box = 0; box < boxesAfter; ++box)
            desk->messages.answerNext(MessageAnswer::Ok);
        menuItem(u"下机"_s)->trigger();
        // Fails the helper when no dialog appeared, for example when the selected machine was not
        // running.
        QVERIFY(step.ran());
    }

    [[nodiscard]] QList<LoggedEntry> loggedEntries() const
    {
        // The date range is wide enough to cover any clock the tests set, so every entry in the
        // log is returned.
        return desk->stores.history()
            .reports()
            .entries(QDate(2000, 1, 1), QDate(2100, 1, 1))
            .value();
    }

    // One action of the log's table, done as the operator does it, on a counter where
    // 01号 runs a timed session (05号 a limited one for "续费").
    void performAction(const QString& row)
    {
        if (row == u"上机") {
            // Row 2 (03号) is idle in everyActionLeavesItsEntry, so this start succeeds and logs
            // machine 03号.
            startSession(2);
        } else if (row == u"限时上机") {
            // 05号 runs for 2 hours with a 10 deposit, which the log's details give as 限时120分钟.
            startSession(4, u"2"_s, u"10"_s, true);
        } else if (row == u"下机") {
            // 01号 is checked out at the same clock time it started, hence 应收0元 in the expected
            // details.
            checkOut(0);
        } else if (row == u"换机") {
            // The machine switch has no menu item in sessionChangesAreRouted's table, so it is
            // reached through its toolbar button only.
            clickRow(0);
            ModalStep step([](QDialog& dialog) {
                QTest::keyClicks(control<QLineEdit>(dialog, u"换到编辑框"_s), u"03"_s);
                control<QAbstractButton>(dialog, u"确定按钮"_s)->click();
            });
            toolbarButton(u"换机"_s)->click();
            QVERIFY(step.ran());
        } else if (row == u"转换") {
            // Turns the timed 01号 into a limited session of 3 hours with a 20 deposit, logged as
            // 限时180分钟.
            clickRow(0);
            ModalStep step([](QDialog& dialog) {
                control<QAbstractButton>(dialog, u"限时单选框"_s)->click();
                test::typeIntoDropDown(control<QComboBox>(dialog, u"限时编辑框"_s), u"3"_s);
                test::typeIntoDropDown(control<QComboBox>(dialog, u"押金编辑框"_s), u"20"_s);
                control<QAbstractButton>(dialog, u"更改按钮"_s)->click();
            });
            menuItem(u"转换"_s)->trigger();
            QVERIFY(step.ran());
        } else if (row == u"续费") {
            // Row 4 was started limited to 2 hours with a 10 deposit by the caller; adding 5 and 1
            // hour gives 押金15元 and 限时180分钟.
            clickRow(4);
            ModalStep step([](QDialog& dialog) {
                test::typeIntoDropDown(control<QComboBox>(dialog, u"金额编辑框"_s), u"5"_s);
                test::typeIntoDropDown(control<QComboBox>(dialog, u"小时编辑框"_s), u"1"_s);
                control<QAbstractButton>(dialog, u"确定按钮"_s)->click();
            });
            menuItem(u"续费"_s)->trigger();
            QVERIFY(step.ran());
        } else if (row == u"清空") {
            // Clearing needs a remark to clear, so one is set through &S.修改 first. Only one new
            // entry is expected in total, so editing the remark must add none.
            clickRow(5);
            ModalStep step([](QDialog& dialog) {
                test::typeKeys(control<QPlainTextEdit>(dialog, u"备注编辑框"_s), u"耳机坏了"_s);
                control<QAbstractButton>(dialog, u"确定按钮"_s)->click();
            });
            menuItem(u"&S.修改"_s)->trigger();
            QVERIFY(step.ran());
            menuItem(u"&Q.清空"_s)->trigger();
        } else if (row == u"重新") {
            // 重新 asks a single OK/Cancel question, answered with OK here.
            desk->messages.answerNext(MessageAnswer::Ok);
            menuItem(u"重新"_s)->trigger();
        } else if (row == u"重建记帐") {
            // The two answers are used up in order: the question, then the box announcing the
            // creation.
            desk->messages.answerNext(MessageAnswer::Ok); // rebuild
            desk->messages.answerNext(MessageAnswer::Ok); // created
            menuItem(u"&J重建记帐"_s)->trigger();
        }
    }

private slots:
    // Every test function starts from a fresh directory with 星光网吧, 20 machines, unit price 2 and
    // the default skin. Its Desk is not opened yet, so a test can still change the files before
    // desk->open().
    void init()
    {
        dir = std::make_unique<test::TestProgramDir>();
        QVERIFY(dir->isValid());
        writeSettings(u"星光网吧"_s);
        writeDefaultSkin();
        desk = std::make_unique<Desk>(dir->path());
    }

    void cleanup()
    {
        // Destroying the Desk closes its window, and the check after it catches any dialog or box
        // a test left open.
        desk.reset();
        test::verifyNoWindowLeftOpen();
    }

    void layoutFollowsTheWindowSize_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("list");
        QTest::addColumn<int>("kindLeft");
        QTest::addColumn<int>("inputsLeft");
        // Both sizes place the list 10 px from each side, so its width is the window's width less
        // 20 (780 and 1004). Its height is the window's height less 150 (450 and 618). The group
        // boxes move right by 224, the 1024 − 800 the window widens by.
        QTest::newRow("800 x 600") << QSize(800, 600) << QRect(10, 70, 780, 450) << 247 << 372;
        QTest::newRow("1024 x 768") << QSize(1024, 768) << QRect(10, 70, 1004, 618) << 471 << 596;
    }
    void layoutFollowsTheWindowSize()
    {
        QFETCH(QSize, size);
        QFETCH(QRect, list);
        QFETCH(int, kindLeft);
        QFETCH(int, inputsLeft);
        openReady();
        // Resizing a widget to the size it already has sends no resize event, so going through 900
        // × 700 first makes the layout run for the target even when it is 800 × 600.
        window().resize(900, 700);
        window().resize(size);
        // QTRY waits, since a shown window's new size comes back from the window system only after
        // the event loop runs.
        QTRY_COMPARE(window().size(), size);
        QTRY_COMPARE(this->list()->geometry(), list);
        QCOMPARE(control<QGroupBox>(window(), u"分组框2"_s)->x(), kindLeft);
        QCOMPARE(control<QGroupBox>(window(), u"分组框3"_s)->x(), inputsLeft);
        QCOMPARE(control<QPushButton>(window(), u"按钮1"_s)->x(), kindLeft);
        // The vertical positions are the same at both sizes; only the horizontal ones follow the
        // width.
        QCOMPARE(control<QGroupBox>(window(), u"分组框2"_s)->y(), -6);
        QCOMPARE(control<QPushButton>(window(), u"按钮1"_s)->geometry().top(), 41);
    }

    void titleAndStatusBar_data()
    {
        QTest::addColumn<QString>("cafeName");
        QTest::addColumn<QString>("title");
        QTest::newRow("named") << u"星光网吧"_s << u"Quorvel网吧计时 V2.02  星光网吧"_s;
        QTest::newRow("no name") << QString() << u"Quorvel网吧计时 V2.02  "_s;
    }
    void titleAndStatusBar()
    {
        QFETCH(QString, cafeName);
        QFETCH(QString, title);
        // Overwrites the settings that init() wrote, before anything opens them.
        writeSettings(cafeName);
        openReady();
        QCOMPARE(window().windowTitle(), title);
        QCOMPARE(window().size(), QSize(800, 600));
        // Panel 2 shows the idle machines over all machines, so twenty idle out of twenty when
        // nothing runs.
        QCOMPARE(window().panelText(2), u"空闲：20/20"_s);
        QCOMPARE(window().panelText(3), u"软件主页：https://quorvel.example"_s);
    }

    // The last panel takes the room that is left: however long its text (a font with
    // wider letters, a longer address), it never makes the window wider than 800.
    void theStatusBarNeverWidensTheWindow()
    {
        // Lengthens the address in the last panel by 40 characters.
        desk->homepage = u"https://quorvel.example/"_s + QString(40, u'x');
        openReady();
        QCOMPARE(window().size(), QSize(800, 600));
        // The hint also has to allow 800, or a later relayout could push the window wider.
        QVERIFY(window().minimumSizeHint().width() <= 800);
    }

    // The tariff of "mine.ini" reaches the tick, and the start fields the tick reads are
    // those "上机" wrote.
    void theWorkedExampleThroughTheWindow()
    {
        openReady();
        // Both rows start at 09:05, the time the clock holds after openReady, as the stored start
        // cells in aRestartRestoresTheSessions show.
        startSession(0);
        startSession(1, u"1.5"_s, u"10"_s, true);
        // A limit of 1.5 hours is stored as 90 minutes.
        QCOMPARE(desk->table.row(1).limitMinutes, u"90"_s);

        // From 09:05 to 09:55:30 shows 0:50, without the 30 seconds, and the tick prices those 50
        // minutes at 1.6 under this tariff.
        tickAt(QTime(9, 55, 30));
        QCOMPARE(desk->table.row(0).elapsed, u"0:50"_s);
        QCOMPARE(desk->table.row(0).amount, u"1.6"_s);
        // From 09:05 to 10:25:40 shows 1:20, priced at 2.6.
        tickAt(QTime(10, 25, 40));
        QCOMPARE(desk->table.row(0).elapsed, u"1:20"_s);
        QCOMPARE(desk->table.row(0).amount, u"2.6"_s);
        // 10:34:59 is one second short of the 90-minute limit at 10:35, so the row reads 1:29,
        // amount 3, and no box is shown yet.
        tickAt(QTime(10, 34, 59));
        QCOMPARE(desk->table.row(1).elapsed, u"1:29"_s);
        QCOMPARE(desk->table.row(1).amount, u"3"_s);
        QVERIFY(desk->messages.shown().isEmpty());

        // At 10:35:02 the limit has passed: the row turns to 结帐 and shows 4, while its elapsed
        // cell keeps the 1:29 of the last tick.
        tickAt(QTime(10, 35, 2));
        QCOMPARE(desk->table.row(1).state, u"结帐"_s);
        QCOMPARE(desk->table.row(1).amount, u"4"_s);
        QCOMPARE(desk->table.row(1).elapsed, u"1:29"_s);
        // The warning's chime a minute before, then the machine's alarm.
        QCOMPARE(desk->sound.played,
                 (QStringList{dir->path() + u"/wav/提醒.wav"_s, dir->path() + u"/wav/02号.wav"_s}));
        QCOMPARE(describeAll(desk->messages),
                 QStringList{information(u"信息："_s, u"02号机器已经到时间，请结帐。"_s)});
    }

    void startingASession_data()
    {
        QTest::addColumn<bool>("limited");
        QTest::addColumn<QString>("limit");
        QTest::addColumn<QString>("deposit");
        // A non-empty refusal means the start is refused with this text in a single box.
        QTest::addColumn<QString>("refusal"); // empty when the session starts
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("limitCell");

        QTest::newRow("timed") << false << u"2"_s << u"5"_s << QString() << u"计时"_s << QString();
        QTest::newRow("limited 1.5 h, 10 yuan")
            << true << u"1.5"_s << u"10"_s << QString() << u"限时"_s << u"90"_s;
        // Hours that are not a number still start a limited session, with a limit of 0.
        QTest::newRow("limited, hours not a number")
            << true << u"abc"_s << u"5"_s << QString() << u"限时"_s << u"0"_s;
        // Typed texts that begin a preset ("2" of "20", "1" of "10") stay as typed.
        QTest::newRow("limited, typed 1 hour and 2 yuan")
            << true << u"1"_s << u"2"_s << QString() << u"限时"_s << u"60"_s;
        QTest::newRow("limited, typed 1 yuan")
            << true << u"3"_s << u"1"_s << QString() << u"限时"_s << u"180"_s;
        QTest::newRow("limited, the empty preset")
            << true << QString() << u"10"_s << u"金额或时间不能为空！"_s << QString() << QString();
        QTest::newRow("limited, no deposit")
            << true << u"2"_s << QString() << u"金额或时间不能为空！"_s << QString() << QString();
    }
    void startingASession()
    {
        QFETCH(bool, limited);
        QFETCH(QString, limit);
        QFETCH(QString, deposit);
        QFETCH(QString, refusal);
        QFETCH(QString, state);
        QFETCH(QString, limitCell);
        openReady();
        // Sets the remark before the start, so the expected row can show that a start keeps it.
        desk->table.setCell(2, MachineColumn::Remark, u"靠窗"_s);
        // The seconds of 21:07:41 are dropped in the start cell, which reads 21:07.
        desk->clock.set(QDateTime(Day, QTime(21, 7, 41)));
        // The refusal is a single OK box, so one answer is queued ahead of it.
        if (!refusal.isEmpty())
            desk->messages.answerNext(MessageAnswer::Ok);
        startSession(2, limit, deposit, limited);

        if (!refusal.isEmpty()) {
            QCOMPARE(describeAll(desk->messages), QStringList{information(QString(), refusal)});
            // A refused row keeps 未知, the state an idle row shows, and its stored record stays
            // idle.
            QCOMPARE(desk->table.row(2).state, u"未知"_s);
            QCOMPARE(window().panelText(2), u"空闲：20/20"_s);
            QCOMPARE(timingRecords().value(2), idleCells(3));
            return;
        }
        // Only a limited session shows its deposit, so the timed row's typed "5" is dropped and
        // its deposit cell stays empty.
        const MachineRow expected{u"03号"_s,
                                  state,
                                  u"21:07"_s,
                                  u"0:00"_s,
                                  u"0"_s,
                                  limitCell,
                                  limited ? deposit : QString(),
                                  u"20040307"_s,
                                  u"靠窗"_s};
        QVERIFY(desk->messages.shown().isEmpty());
        QCOMPARE(desk->table.row(2), expected);
        QCOMPARE(window().panelText(2), u"空闲：19/20"_s);
        QCOMPARE(timingRecords().value(2), cells(expected));
    }

    void startingNeedsAnIdleMachine()
    {
        openReady();
        // Restarting right after the first start produces a start that restores a table, and that
        // leaves the selector on 01 and the list on row 0.
        restart();
        // Right after a start that restored the table the selector names the list's row,
        // 01, and "上机" starts it.
        QCOMPARE(selector()->currentText(), u"01"_s);
        QCOMPARE(list()->currentIndex().row(), 0);
        // Nothing was clicked, so 按钮1 starts the machine the selector names.
        control<QPushButton>(window(), u"按钮1"_s)->click();
        QCOMPARE(desk->table.row(0).state, u"计时"_s);
        // Starting 01 again is refused, and the refusal box is answered.
        desk->messages.answerNext(MessageAnswer::Ok);
        startSession(0); // 01 once more, now running
        const MachineRow running = desk->table.row(0);
        desk->messages.answerNext(MessageAnswer::Ok);
        // The menu's 上机 acts on the machine the selector names, which is still the running 01, so
        // it is refused too.
        menuItem(u"上机"_s)->trigger(); // the selector still names 01
        const QString refusal = information(u"信息："_s, u"机器正在运行！"_s);
        QCOMPARE(describeAll(desk->messages), (QStringList{refusal, refusal}));
        QCOMPARE(desk->table.row(0), running);
        // Only 01 runs, so 19 of 20 machines stay idle.
        QCOMPARE(desk->table.idleCount(), 19);
    }

    // The toolbar's "下机" and the menu's run the same check-out.
    void endingASession_data()
    {
        QTest::addColumn<bool>("fromToolbar");
        QTest::newRow("menu") << false;
        QTest::newRow("toolbar") << true;
    }
    void endingASession()
    {
        QFETCH(bool, fromToolbar);
        openReady();
        // The ledger record names the operator logged in, here 小王.
        desk->CurrentOperator = u"小王"_s;
        desk->table.setCell(2, MachineColumn::Remark, u"靠窗"_s);
        startSession(0);
        startSession(2);
        // Both sessions started at 09:05, so at 14:05 each has run 5:00, which the dialog shows as
        // an amount of 10.
        tickAt(QTime(14, 5));
        QCOMPARE(window().panelText(2), u"空闲：18/20"_s);

        clickRow(2);
        // Clicking row 2 also moves the selector to 03.
        QCOMPARE(selector()->currentText(), u"03"_s);
        ModalStep step([](QDialog& dialog) {
            QCOMPARE(control<QLabel>(dialog, u"用时值"_s)->text(), u"5:00"_s);
            QCOMPARE(control<QLabel>(dialog, u"金额值"_s)->text(), u"10"_s);
            QCOMPARE(control<QLabel>(dialog, u"备注标签"_s)->text(), u"靠窗"_s);
            control<QAbstractButton>(dialog, u"确认下机按钮"_s)->click();
        });
        // The confirmation box opens from the dialog's own confirm button and is answered Yes.
        desk->messages.answerNext(MessageAnswer::Yes); // 确认下机？
        if (fromToolbar)
            toolbarButton(u"下机"_s)->click();
        else
            menuItem(u"下机"_s)->trigger();

        QVERIFY(step.ran());
        QCOMPARE(describeAll(desk->messages),
                 QStringList{information(u"确认"_s, u"确认下机？"_s, MessageButtons::YesNo)});
        // 03 is idle again both in the table and in its stored record, while 01 runs on untouched.
        QCOMPARE(cells(desk->table.row(2)), idleCells(3));
        QCOMPARE(desk->table.row(0).state, u"计时"_s);
        QCOMPARE(window().panelText(2), u"空闲：19/20"_s);
        QCOMPARE(desk->sound.played, QStringList{dir->path() + u"/wav/欢迎再来.wav"_s});
        // The ledger record holds the check-out time, the operator, the machine, the amount due
        // and the amount charged, and 按金额.
        QCOMPARE(ledgerRecords(), (QList<QStringList>{{u"2004-03-07 14:05:00"_s, u"小王"_s,
                                                       u"03号"_s, u"10"_s, u"10"_s, u"按金额"_s}}));
        QCOMPARE(timingRecords().value(2), idleCells(3));
    }

    // "&O.查看" → "&G.账本" opens the ledger on the records the check-outs wrote.
    void theLedgerOpensFromTheViewMenu()
    {
        openReady();
        desk->CurrentOperator = u"小王"_s;
        startSession(2);
        tickAt(QTime(14, 5));
        clickRow(2);
        ModalStep checkout(
            [](QDialog& dialog) { control<QAbstractButton>(dialog, u"确认下机按钮"_s)->click(); });
        desk->messages.answerNext(MessageAnswer::Yes); // 确认下机？
        menuItem(u"下机"_s)->trigger();
        QVERIFY(checkout.ran());

        const QMenu* view = nullptr;
        // The menu is found by its caption, to show that the item sits in 查看 itself rather than
        // merely existing somewhere as an action.
        for (const QAction* menu : window().menuBar()->actions()) {
            if (menu->text() == u"&O.查看")
                view = menu->menu();
        }
        QVERIFY(view != nullptr);
        QVERIFY(view->actions().contains(menuItem(u"&G.账本"_s)));

        QStringList shown;
        // The callback reads every column of the first record and both totals while the dialog is
        // still open, then closes it with its own button.
        ModalStep ledger([&shown](QDialog& dialog) {
            const QAbstractItemModel* records =
                control<QTableView>(dialog, u"RecordList"_s)->model();
            shown.append(dialog.windowTitle());
            for (int column = 0; column < records->columnCount(); ++column)
                shown.append(records->index(0, column).data().toString());
            shown.append(control<QLabel>(dialog, u"总额值"_s)->text());
            shown.append(control<QLabel>(dialog, u"实收值"_s)->text());
            QVERIFY(dialog.isModal());
            control<QAbstractButton>(dialog, u"关闭按钮"_s)->click();
        });
        menuItem(u"&G.账本"_s)->trigger();
        QVERIFY(ledger.ran());
        // The record's columns run: machine, amount, time, operator, kind, charged; the two totals
        // follow.
        QCOMPARE(shown, (QStringList{u"账本"_s, u"03号"_s, u"10"_s, u"2004-03-07 14:05:00"_s,
                                     u"小王"_s, u"按金额"_s, u"10"_s, u"10"_s, u"10"_s}));
        QCOMPARE(describeAll(desk->messages),
                 QStringList{information(u"确认"_s, u"确认下机？"_s, MessageButtons::YesNo)});
    }

    // "&O.查看" → "&L.历史帐目", right after the ledger, opens the history for those with
    // the right only.
    void theHistoryOpensFromTheViewMenu_data()
    {
        QTest::addColumn<QString>("operatorName");
        QTest::addColumn<QString>("refusal"); // empty: the window opens
        QTest::newRow("管理员") << u"老板"_s << QString();
        QTest::newRow("网管") << u"小王"_s
                              << u"    你所属的分类(级别)是“网管”，无执行此操作的权限，请用默认管理"
                                 u"\r\n员或其他有此权限的用户身份重新登录！"_s;
    }
    void theHistoryOpensFromTheViewMenu()
    {
        QFETCH(QString, operatorName);
        QFETCH(QString, refusal);
        openReady();
        seedOperators();
        // Opens the history store, unless the Desk's start has already opened it.
        if (!desk->stores.history().isOpen())
            QVERIFY(desk->stores.openHistory(dir->filePath(History::fileName()), PassPhrase));
        desk->CurrentOperator = operatorName;

        const QMenu* view = nullptr;
        for (const QAction* menu : window().menuBar()->actions()) {
            if (menu->text() == u"&O.查看")
                view = menu->menu();
        }
        QVERIFY(view != nullptr);
        const QList<QAction*> items = view->actions();
        // 历史帐目 must come directly after 账本 in the menu.
        QCOMPARE(items.indexOf(menuItem(u"&L.历史帐目"_s)),
                 items.indexOf(menuItem(u"&G.账本"_s)) + 1);

        QString title;
        ModalStep history([&title](QDialog& dialog) {
            title = dialog.windowTitle();
            control<QAbstractButton>(dialog, u"关闭按钮"_s)->click();
        });
        // The refusal comes as one box, answered in advance; in that case no dialog opens at all.
        if (!refusal.isEmpty())
            desk->messages.answerNext(MessageAnswer::Ok);
        menuItem(u"&L.历史帐目"_s)->trigger();
        if (refusal.isEmpty()) {
            QVERIFY(history.ran());
            // The history dialog closed through its own button rather than being left open for
            // ModalStep to close.
            QVERIFY(!history.leftOpen());
            QCOMPARE(title, u"历史帐目"_s);
            QVERIFY(desk->messages.shown().isEmpty());
        } else {
            QVERIFY(!history.ran());
            QCOMPARE(describeAll(desk->messages), QStringList{information(QString(), refusal)});
        }
    }

    // A toolbar button and its menu item are one action; the buttons run their commands
    // whatever else stands on the bar, and an action of someone else's runs none of them.
    void theToolbarButtonsAreTheMenuItems()
    {
        openReady();
        QToolBar* toolbar = control<QToolBar>(window(), u"工具条1"_s);
        const QList<std::pair<QString, QString>> shared{
            {u"下机"_s, u"下机"_s}, {u"续费"_s, u"续费"_s}, {u"更改计费"_s, u"转换"_s}};
        for (const auto& [button, item] : shared) {
            // Comparing defaultAction shows that the button and the menu item are one QAction, so
            // whatever runs one runs the other.
            QCOMPARE(qobject_cast<QToolButton*>(toolbarButton(button))->defaultAction(),
                     menuItem(item));
            // The picture stays on the button, also after a change of the action: the
            // menus keep no icon column.
            menuItem(item)->setStatusTip(u"changed"_s);
            QVERIFY(menuItem(item)->icon().isNull());
            QVERIFY(!toolbarButton(button)->icon().isNull());
        }
        QStringList captions;
        for (QAction* action : toolbar->actions())
            captions << qobject_cast<QAbstractButton*>(toolbar->widgetForAction(action))->text();
        // The window's own toolbar holds these four buttons, in this order.
        QCOMPARE(captions, (QStringList{u"下机"_s, u"换机"_s, u"续费"_s, u"更改计费"_s}));
        // A foreign action with no connections is put first; clicking it must reach none of the
        // window's commands, so no box is shown.
        QAction* other = new QAction(u"交班"_s, toolbar);
        toolbar->insertAction(toolbar->actions().constFirst(), other);
        qobject_cast<QAbstractButton*>(toolbar->widgetForAction(other))->click();
        QVERIFY(desk->messages.shown().isEmpty());
        desk->messages.answerNext(MessageAnswer::Ok);
        // No row runs, so 下机 answers with its refusal; one OK is queued for it.
        toolbarButton(u"下机"_s)->click(); // now the second button; no machine runs
        QCOMPARE(describeAll(desk->messages),
                 QStringList{information(u"信息："_s, u"该机器没有计费！"_s)});
    }

    // The commands on a running session are reached from their menu items and toolbar
    // buttons alike; on an idle row each answers with its own refusal.
    void sessionChangesAreRouted_data()
    {
        // Each row of the table names the menu item and the toolbar button that must give the same
        // refusal on an idle machine.
        QTest::addColumn<QString>("menu");    // empty: the toolbar only
        QTest::addColumn<QString>("toolbar"); // empty: the menu only
        QTest::addColumn<QString>("refusal");
        QTest::newRow("switch") << QString() << u"换机"_s << u"机器没有计时！"_s;
        QTest::newRow("billing") << u"转换"_s << u"更改计费"_s << u"非计时或限时机器！"_s;
        QTest::newRow("top up") << u"续费"_s << u"续费"_s << u"非限时机器！"_s;
        QTest::newRow("remaining") << u"剩余"_s << QString() << u"该机器没有剩余时间！"_s;
    }
    void sessionChangesAreRouted()
    {
        QFETCH(QString, menu);
        QFETCH(QString, toolbar);
        QFETCH(QString, refusal);
        openReady();
        // Row 4 (05号) is idle, so every command answers with its own refusal.
        clickRow(4);
        const QStringList expected{information(u"信息："_s, refusal)};
        if (!menu.isEmpty()) {
            desk->messages.answerNext(MessageAnswer::Ok);
            menuItem(menu)->trigger();
            QCOMPARE(describeAll(desk->messages), expected);
            // Clears the menu's box, so the toolbar's box is compared on its own.
            desk->messages.clear();
        }
        if (!toolbar.isEmpty()) {
            desk->messages.answerNext(MessageAnswer::Ok);
            toolbarButton(toolbar)->click();
            QCOMPARE(describeAll(desk->messages), expected);
        }
    }

    void changeBillingOpensFromMenuAndToolbar()
    {
        openReady();
        startSession(2);
        for (const bool fromToolbar : {false, true}) {
            QString title;
            // The callback only records the title and changes nothing, so the row is still 计时
            // after both opens.
            ModalStep step([&title](QDialog& dialog) { title = dialog.windowTitle(); });
            if (fromToolbar)
                toolbarButton(u"更改计费"_s)->click();
            else
                menuItem(u"转换"_s)->trigger();
            QVERIFY(step.ran());
            QCOMPARE(title, u"转换计费方式"_s);
        }
        QCOMPARE(desk->table.row(2).state, u"计时"_s);
    }

    void remarksAreEditedAndClearedFromTheMenu()
    {
        openReady();
        clickRow(5);
        ModalStep step([](QDialog& dialog) {
            QCOMPARE(dialog.windowTitle(), u"修改/查看"_s);
            // setPlainText writes the remark at once, with no key clicks.
            control<QPlainTextEdit>(dialog, u"备注编辑框"_s)->setPlainText(u"耳机坏了"_s);
            control<QAbstractButton>(dialog, u"确定按钮"_s)->click();
        });
        menuItem(u"&S.修改"_s)->trigger();
        QVERIFY(step.ran());
        QCOMPARE(desk->table.row(5).remark, u"耳机坏了"_s);
        // Field 8 is the remark, the last of the nine fields, as in MachineRow.
        QCOMPARE(timingRecords().value(5).value(8), u"耳机坏了"_s);

        // Clearing needs no dialog; it empties the remark in the table and in the stored record.
        menuItem(u"&Q.清空"_s)->trigger();
        QCOMPARE(desk->table.row(5).remark, QString());
        QCOMPARE(timingRecords().value(5).value(8), QString());
    }

    // The window's destruction saves what the tick computed; the next start restores it,
    // and a limit passed while the program was closed alarms at the first tick.
    void aRestartRestoresTheSessions()
    {
        openReady();
        startSession(0, u"1.5"_s, u"10"_s, true);
        startSession(1);
        tickAt(QTime(10, 25, 40));
        // The snapshot is taken after the tick, so the restored elapsed time and amount are
        // compared as well.
        const QList<MachineRow> beforeExit = desk->table.rows();
        desk = std::make_unique<Desk>(dir->path()); // the old window saves as it goes

        // The stored record holds the tick's 1:20 and 2.6, not the 0:00 and 0 the start wrote.
        QCOMPARE(timingRecords().value(0),
                 (QStringList{u"01号"_s, u"限时"_s, u"09:05"_s, u"1:20"_s, u"2.6"_s, u"90"_s,
                              u"10"_s, u"20040307"_s, QString()}));

        // 11:00 is past 01's limit of 10:35, and the clock is set before the window opens.
        desk->clock.set(QDateTime(Day, QTime(11, 0)));
        desk->open();
        // Opening raises no box: the overdue limit alarms only at the first tick.
        QVERIFY(desk->messages.shown().isEmpty());
        // The start restores the rows exactly as saved, without recomputing them.
        QCOMPARE(desk->table.rows(), beforeExit);
        QCOMPARE(selector()->count(), 20);
        QCOMPARE(selector()->currentText(), u"01"_s); // the list's row after a start
        QCOMPARE(window().panelText(2), u"空闲：18/20"_s);

        window().runTimingTick();
        QCOMPARE(desk->table.row(0).state, u"结帐"_s);
        QCOMPARE(desk->table.row(0).amount, u"4"_s);
        // 02 has run from 09:05 to 11:00, 115 minutes, shown as 1:55.
        QCOMPARE(desk->table.row(1).elapsed, u"1:55"_s);
        QCOMPARE(desk->sound.played, QStringList{dir->path() + u"/wav/01号.wav"_s});
        QCOMPARE(describeAll(desk->messages),
                 QStringList{information(u"信息："_s, u"01号机器已经到时间，请结帐。"_s)});
    }

    // "mine.ini" saved in UTF-8 by an editor reads as no settings at all: the operator
    // hears why, the file is never written, and the sessions of the machines it no longer
    // shows are kept until the file is GBK again.
    void aSettingsFileInUtf8IsReported()
    {
        openReady();
        startSession(2);
        // The assignment ends the old program, which saves the table that still holds 03's
        // session.
        desk = std::make_unique<Desk>(dir->path()); // the program ends, saving its table
        const QByteArray utf8 =
            u"[基本]\r\n名称=星光网吧\r\n机器=20\r\n[费率]\r\n最小费率=2\r\n"_s.toUtf8();
        QVERIFY(dir->writeFile(u"mine.ini"_s, utf8));

        // The error box about the encoding is answered in advance.
        desk->messages.answerNext(MessageAnswer::Ok);
        desk->open();
        QCOMPARE(describeAll(desk->messages),
                 QStringList{test::describe(
                     MessageIcon::Stop, u"错误"_s,
                     u"设置文件“"_s + dir->filePath(u"mine.ini"_s) +
                         u"”是UTF-8编码的，不是本程序使用的GBK编码，其中的网吧名称、机器数量、"
                         u"费率和皮肤都读不出来。程序暂按没有设置运行，不会改写这个文件。"
                         u"请用文本编辑器把它另存为GBK编码，然后重新启动本程序。"_s)});
        // With no readable settings there are no machines, so the table has no rows.
        QCOMPARE(desk->table.rowCount(), 0);
        QCOMPARE(window().windowTitle(), u"Quorvel网吧计时 V2.02  "_s);
        // Ending this program too must leave the UTF-8 file byte for byte as it was written.
        desk = std::make_unique<Desk>(dir->path());
        QCOMPARE(dir->readFile(u"mine.ini"_s), utf8);

        // Once the file is GBK again the program has its 20 machines back, and 03's session has
        // been kept all along.
        writeSettings(u"星光网吧"_s);
        restart();
        QVERIFY(desk->messages.shown().isEmpty());
        QCOMPARE(desk->table.rowCount(), 20);
        QCOMPARE(desk->table.row(2).state, u"计时"_s);
    }

    // A start whose table the timing file already holds leaves the file as it was: any
    // commit would rewrite its pages.
    void aStartRewritesNothingTheFileHolds()
    {
        openReady();
        startSession(0, u"1.5"_s, u"10"_s, true);
        // This save puts the table into the file before its bytes are taken.
        desk = std::make_unique<Desk>(dir->path()); // the old window saves as it goes
        QFile timing(dir->filePath(u"bak.edb"_s));
        QVERIFY(timing.open(QIODevice::ReadOnly));
        const QByteArray before = timing.readAll();
        timing.close();

        desk->open();
        QCOMPARE(desk->table.row(0).state, u"限时"_s);
        QVERIFY(timing.open(QIODevice::ReadOnly));
        // The start read this very table, so the file's bytes are exactly the same afterwards.
        QVERIFY(timing.readAll() == before);
    }

    // The operator is away while machine 01's time is up: its message stays open, and the
    // table must still move on behind it, with machine 03 raising its own message.
    void theTickGoesOnWhileAnAlarmIsOpen()
    {
        openReady();
        // 01 is limited to 30 minutes from 09:05, so its limit is 09:35.
        startSession(0, u"0.5"_s, u"10"_s, true); // limit 30 minutes
        startSession(1);
        startSession(2, u"1"_s, u"10"_s, true); // limit 60 minutes
        desk->messages.clear();
        // 09:40 is past 01's limit, while 03, limited to 60 minutes, still has until 10:05.
        desk->clock.set(QDateTime(Day, QTime(9, 40)));
        QTimer* tick = control<QTimer>(window(), u"计时时钟"_s);
        // The real timer runs every 20 ms here so that ticks come quickly; each QTRY waits up to
        // PatienceMs for them.
        tick->setInterval(20);
        QTRY_COMPARE_WITH_TIMEOUT(desk->messages.shown().size(), 1, test::PatienceMs);
        // A box that waits would hold the tick up until the operator closed it.
        QVERIFY(!desk->messages.shown().at(0).waits);
        // While 01's message is still open, time passes.
        desk->clock.set(QDateTime(Day, QTime(10, 10)));

        // At 10:10, 03's limit has passed too, so its own box follows while 01's box is still
        // open.
        QTRY_COMPARE_WITH_TIMEOUT(desk->messages.shown().size(), 2, test::PatienceMs);
        const QList<test::ScriptedMessages::Shown> alarms = desk->messages.shown();
        QCOMPARE(alarms.at(0).text, u"01号机器已经到时间，请结帐。"_s);
        QCOMPARE(alarms.at(1).text, u"03号机器已经到时间，请结帐。"_s);
        QCOMPARE(alarms.at(1).openBefore, 1); // 01's message was still open
        // The timed 02 has run from 09:05 to 10:10, shown as 1:05 and priced at 2.2.
        QTRY_COMPARE_WITH_TIMEOUT(desk->table.row(1).elapsed, u"1:05"_s, test::PatienceMs);
        QCOMPARE(desk->table.row(1).amount, u"2.2"_s);
        // Each row alarms once however many ticks follow: here, the ticks that move 02 on.
        desk->clock.set(QDateTime(Day, QTime(10, 20)));
        // The ticks that take 02 to 1:15 at 10:20 add no box and no sound for the rows that have
        // already alarmed.
        QTRY_COMPARE_WITH_TIMEOUT(desk->table.row(1).elapsed, u"1:15"_s, test::PatienceMs);
        QCOMPARE(desk->messages.shown().size(), 2);
        QCOMPARE(desk->sound.played,
                 (QStringList{dir->path() + u"/wav/01号.wav"_s, dir->path() + u"/wav/03号.wav"_s}));
        // Puts back the 3000 ms interval that rebuildingTheTimingDatabase shows as the window's
        // own.
        tick->setInterval(3000);
    }

    // Without "提醒" in "mine.ini" a session is warned 5 minutes before its limit: its row
    // is painted, the notice between the list and the status bar names it and counts its
    // minutes down, the chime plays once, and nothing opens or takes the focus. At the
    // limit the alarm takes over and the list has its room back.
    void aWarningTakesNeitherAWindowNorTheFocus()
    {
        openReady();
        startSession(2, u"1.5"_s, u"10"_s, true);
        // The focus checks below mean something only while the window is active.
        QVERIFY(QTest::qWaitForWindowActive(&window(), test::PatienceMs));
        clickRow(0);
        // Clicking row 0 gives the list the focus, and the checks after the warning compare
        // against that.
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget*>(list()),
                                  test::PatienceMs);
        // The list's place is taken before the warning, so its return to that place can be checked
        // at the alarm.
        const QRect listPlace = list()->geometry();
        // 10:29:59 is 5 minutes and 1 second before the 10:35 limit: nothing is warned yet.
        tickAt(QTime(10, 29, 59));
        QVERIFY(!notice()->isVisible());
        QVERIFY(desk->sound.played.isEmpty());

        // At 10:30 exactly 5 minutes remain, so the row is warned.
        tickAt(QTime(10, 30));
        QCOMPARE(noticeLines(), QStringList{u"03号机器还有5分钟到时间"_s});
        QVERIFY(notice()->isVisible());
        QVERIFY(desk->table.isWarned(2));
        QCOMPARE(desk->sound.played, QStringList{dir->path() + u"/wav/提醒.wav"_s});
        QVERIFY(desk->messages.shown().isEmpty());
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QCOMPARE(QApplication::activeWindow(), &window());
        QCOMPARE(QApplication::focusWidget(), list());
        // The notice must lie entirely between the bottom of the list and the top of the status
        // bar.
        const int noticeTop = notice()->mapTo(&window(), QPoint(0, 0)).y();
        const int noticeBottom = noticeTop + notice()->height();
        QVERIFY(noticeTop > list()->mapTo(&window(), QPoint(0, list()->height())).y());
        QVERIFY(noticeBottom <= control<QStatusBar>(window(), u"状态条1"_s)->y());
        // A click on it leaves the focus where it was.
        QTest::mouseClick(notice()->viewport(), Qt::LeftButton, {}, QPoint(30, 5));
        QCOMPARE(QApplication::focusWidget(), list());

        tickAt(QTime(10, 31));
        QCOMPARE(noticeLines(), QStringList{u"03号机器还有4分钟到时间"_s});
        // At 10:35:02 the limit passes, so the alarm replaces the warning and the notice empties.
        tickAt(QTime(10, 35, 2));
        QCOMPARE(desk->table.row(2).state, u"结帐"_s);
        QCOMPARE(noticeLines(), QStringList());
        QVERIFY(!notice()->isVisible());
        QVERIFY(!desk->table.isWarned(2));
        QCOMPARE(desk->sound.played,
                 (QStringList{dir->path() + u"/wav/提醒.wav"_s, dir->path() + u"/wav/03号.wav"_s}));
        QCOMPARE(list()->geometry(), listPlace);
    }

    // Every warned session has its line, in the machines' order; when the band above the
    // status bar cannot hold them, the list gives up the room.
    void theNoticeListsEveryWarnedSession()
    {
        openReady();
        // The sessions are started out of order, 08, 03, 05, 10 and 12, to show that the notice
        // sorts its lines by machine.
        for (const int row : {7, 2, 4, 9, 11})
            startSession(row, u"1.5"_s, u"10"_s, true);
        const QRect listPlace = list()->geometry();
        // All five run from 09:05 with 90 minutes, so at 10:32 each has 3 minutes left.
        tickAt(QTime(10, 32));
        QCOMPARE(noticeLines(),
                 (QStringList{u"03号机器还有3分钟到时间"_s, u"05号机器还有3分钟到时间"_s,
                              u"08号机器还有3分钟到时间"_s, u"10号机器还有3分钟到时间"_s,
                              u"12号机器还有3分钟到时间"_s}));
        // Five warnings arriving at the same tick play the chime only once.
        QCOMPARE(desk->sound.played, QStringList{dir->path() + u"/wav/提醒.wav"_s});
        // Five lines do not fit in the band, so the list gives up height to them.
        QVERIFY(list()->height() < listPlace.height());
        QVERIFY(notice()->y() > list()->geometry().bottom());
        QVERIFY(notice()->mapTo(&window(), QPoint(0, notice()->height())).y() <=
                control<QStatusBar>(window(), u"状态条1"_s)->y());
    }

    // The commands on a warned session take its line away at once; a top-up's new time,
    // run down, warns again with its chime, and a moved session is warned on its new
    // machine without one.
    void theNoticeFollowsTheCommands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QTime>("later");
        QTest::addColumn<QStringList>("linesThen");
        QTest::addColumn<int>("chimes");
        QTest::newRow("续费 1 hour")
            << u"续费"_s << QTime(11, 30) << QStringList{u"03号机器还有5分钟到时间"_s} << 2;
        QTest::newRow("换机 to 07")
            << u"换机"_s << QTime(10, 32) << QStringList{u"07号机器还有3分钟到时间"_s} << 1;
        QTest::newRow("下机") << u"下机"_s << QTime(10, 32) << QStringList() << 1;
        QTest::newRow("转换 to 计时") << u"转换"_s << QTime(10, 32) << QStringList() << 1;
    }
    void theNoticeFollowsTheCommands()
    {
        QFETCH(QString, command);
        QFETCH(QTime, later);
        QFETCH(QStringList, linesThen);
        QFETCH(int, chimes);
        openReady();
        warnedAtFourMinutesLeft();
        clickRow(2);
        if (command == u"续费") {
            ModalStep step([](QDialog& dialog) {
                test::typeIntoDropDown(control<QComboBox>(dialog, u"金额编辑框"_s), u"5"_s);
                test::typeIntoDropDown(control<QComboBox>(dialog, u"小时编辑框"_s), u"1"_s);
                control<QAbstractButton>(dialog, u"确定按钮"_s)->click();
            });
            menuItem(u"续费"_s)->trigger();
            QVERIFY(step.ran());
        } else if (command == u"换机") {
            ModalStep step([](QDialog& dialog) {
                QTest::keyClicks(control<QLineEdit>(dialog, u"换到编辑框"_s), u"07"_s);
                control<QAbstractButton>(dialog, u"确定按钮"_s)->click();
            });
            toolbarButton(u"换机"_s)->click();
            QVERIFY(step.ran());
        } else if (command == u"下机") {
            checkOut(2);
        } else {
            ModalStep step([](QDialog& dialog) {
                // On the limited 03 the dialog already has 计时 checked, so 更改 alone turns the
                // session into a timed one.
                QVERIFY(control<QRadioButton>(dialog, u"计时单选框"_s)->isChecked());
                control<QAbstractButton>(dialog, u"更改按钮"_s)->click();
            });
            menuItem(u"转换"_s)->trigger();
            QVERIFY(step.ran());
        }
        // Each command removes the line at once, before any further tick.
        QCOMPARE(noticeLines(), QStringList());
        QVERIFY(!notice()->isVisible());
        QVERIFY(!desk->table.isWarned(2));

        // One tick at `later` decides what the notice shows and whether the chime plays again.
        tickAt(later);
        QCOMPARE(noticeLines(), linesThen);
        QCOMPARE(desk->sound.played.count(dir->path() + u"/wav/提醒.wav"_s), chimes);
    }

    // A warning of 0 minutes turns the warning off.
    void aWarningOfNoMinutesWarnsOfNothing()
    {
        // 提醒=0 sets the warning to zero minutes; there is no 名称 line, so no café name is set.
        const std::optional<QByteArray> settings = Gbk::encode(
            u"[基本]\r\n机器=20\r\n[费率]\r\n最小费率=2\r\n最小时间=60\r\n类型=1\r\n提醒=0\r\n"_s);
        QVERIFY(dir->writeFile(u"mine.ini"_s, settings.value()));
        openReady();
        startSession(2, u"1.5"_s, u"10"_s, true);
        // One second before 03's limit there is still no warning, no line and no chime.
        tickAt(QTime(10, 34, 59));
        QCOMPARE(noticeLines(), QStringList());
        QVERIFY(!desk->table.isWarned(2));
        QVERIFY(desk->sound.played.isEmpty());
    }

    // On each shipped skin the warned row and the notice show their amber, which stands out
    // from the other rows, and their text is dark on it, whatever colour the skin gives text.
    void theWarningReadsOnEveryShippedSkin_data()
    {
        // Adds one data row for each skin file shipped in the source tree's skin folder.
        test::addShippedSkinRows(QString::fromUtf8(QUORVEL_SKINS_DIR));
    }
    void theWarningReadsOnEveryShippedSkin()
    {
        QFETCH(QString, skin);
        const std::optional<SkinFile> read = SkinFile::read(skin);
        QVERIFY(read.has_value());
        // The skin's style sheet is applied to the whole application.
        qApp->setStyleSheet(read->styleSheet());
        // The guard clears the style sheet even when a check returns early, so later tests do not
        // run under this skin.
        const auto unskinned = qScopeGuard([] { qApp->setStyleSheet(QString()); });
        // The Desk's skins report the skin's background colour.
        desk->skins.colour = QColor(QRgb(read->background()));
        openReady();
        startSession(2, u"1.5"_s, u"10"_s, true);
        startSession(5);
        // Row 0 is selected, so neither 03 nor 06 draws the selection colour in place of its own
        // background.
        clickRow(0); // a selected row shows the skin's selection instead
        // At 10:30, 03 has 5 minutes left and is warned, while 06 is timed and is not.
        tickAt(QTime(10, 30));
        QCOMPARE(noticeLines(), QStringList{u"03号机器还有5分钟到时间"_s});
        const QColor amber = MachineTableModel::WarningBackground;

        const QImage rows = list()->viewport()->grab().toImage();
        // The limit cells, right of their text: "90" and nothing.
        const QRect warned = list()->visualRect(desk->table.index(2, 5));
        const QRect plain = list()->visualRect(desk->table.index(5, 5));
        QVERIFY(rows.rect().contains(warned) && rows.rect().contains(plain));
        QCOMPARE(rows.pixelColor(warned.right() - 3, warned.center().y()), amber);
        const QColor other = rows.pixelColor(plain.right() - 3, plain.center().y());
        // The amber must stand out from a plain row by a contrast of at least 1.5.
        QVERIFY2(contrast(amber, other) >= 1.5, qPrintable(other.name()));
        // The text is sought in column 1, the state cell of row 2, as the colour farthest from the
        // amber behind it.
        const QColor text = ink(rows, list()->visualRect(desk->table.index(2, 1)), amber);
        // Text on amber must reach a contrast of at least 4.5, a stricter bar than the 1.5 asked
        // between the two backgrounds.
        QVERIFY2(contrast(text, amber) >= 4.5, qPrintable(text.name()));

        const QImage notes = notice()->viewport()->grab().toImage();
        const QRect line = notice()->visualItemRect(notice()->item(0));
        // Samples 2 px in from the right end of the notice line, beyond its text.
        QCOMPARE(notes.pixelColor(line.right() - 2, line.center().y()), amber);
        const QColor noteText = ink(notes, line, amber);
        QVERIFY2(contrast(noteText, amber) >= 4.5, qPrintable(noteText.name()));
    }

    void theFirstStartCreatesBothDatabases()
    {
        desk->open();
        // With no answers queued the four boxes come in this order: the question and the success
        // box for the timing database, then the same two for the ledger.
        QCOMPARE(
            describeAll(desk->messages),
            (QStringList{
                information(u"询问"_s, u"确认要重建计时数据库吗？"_s, MessageButtons::OkCancel),
                information(u"信息"_s, u"创建计时数据库成功！"_s),
                information(u"询问"_s, u"确认要重建记帐数据库吗？"_s, MessageButtons::OkCancel),
                information(QString(), u"创建记帐数据库成功！"_s)}));
        QCOMPARE(desk->table.rowCount(), 20);
        QCOMPARE(desk->table.idleCount(), 20);
        QCOMPARE(window().panelText(2), u"空闲：20/20"_s);

        // Protected from the start: only the pass phrase opens them.
        QVERIFY(!opens(dir->filePath(u"bak.edb"_s), std::nullopt));
        QVERIFY(!opens(dir->filePath(u"bak.edb"_s), QByteArrayLiteral("another phrase")));
        QVERIFY(!opens(dir->filePath(u"zb.edb"_s), std::nullopt));
        QList<QStringList> idle;
        for (int number = 1; number <= 20; ++number)
            idle.append(idleCells(number));
        // The timing file holds twenty idle records in machine order, and the ledger starts empty.
        QCOMPARE(timingRecords(), idle);
        QCOMPARE(ledgerRecords(), QList<QStringList>());
    }

    // A full disk makes SQLite roll a transaction back by itself. Nothing of the change
    // may then reach the files on its own: they stay exactly as they were, the operator is
    // told, and the next start shows what the files held before.
    void aFullDiskLosesNothing_data()
    {
        QTest::addColumn<bool>("checkout"); // else a session start
        QTest::addColumn<qint64>("leaveFree");
        QTest::newRow("check-out, no room") << true << qint64(0);
        // 4096 bytes leaves room for one page, so the transaction starts writing and fails part
        // way rather than at once.
        QTest::newRow("check-out, a page of room") << true << qint64(4096);
        QTest::newRow("start") << false << qint64(0);
    }
    void aFullDiskLosesNothing()
    {
        QFETCH(bool, checkout);
        QFETCH(qint64, leaveFree);
        test::FullDisk disk(dir->path());
        // Skips the test where no small full-able disk can be mounted for the directory.
        if (!disk.mounted())
            QSKIP(qPrintable(disk.whyNotMounted()));
        openReady();
        startSession(0);
        // At 14:05, 01 has run for five hours, so the check-out has something to book.
        tickAt(QTime(14, 5));
        // The files and rows are captured before the disk is filled; afterwards both must match
        // these exactly.
        const QMap<QString, QString> before = programFiles();
        const QList<MachineRow> rows = desk->table.rows();

        // Fills the disk until only `leaveFree` bytes remain.
        QVERIFY(disk.fill(leaveFree));
        if (checkout) {
            // The second queued answer is the OK for the failure box.
            checkOut(0, 1);
        } else {
            desk->messages.answerNext(MessageAnswer::Ok);
            startSession(1);
        }
        const QStringList said = describeAll(desk->messages);
        QVERIFY(!said.isEmpty());
        // The last box tells which change was undone: the check-out that went unrecorded, or the
        // start.
        QVERIFY2(said.constLast().contains(checkout ? u"本次下机没有记录，机器继续计时。"_s
                                                    : u"刚才的操作没有保存，已经撤销。"_s),
                 qPrintable(said.constLast()));
        QCOMPARE(desk->table.rows(), rows);
        // No farewell sound, since the check-out never completed.
        QVERIFY(desk->sound.played.isEmpty());
        disk.empty();
        QCOMPARE(programFiles(), before);

        // A restart shows what the files held: 01 running, 02 idle, and no ledger record.
        restart();
        QCOMPARE(desk->table.row(0).state, u"计时"_s);
        QCOMPARE(desk->table.row(1).state, u"未知"_s);
        QCOMPARE(ledgerRecords(), QList<QStringList>());
    }

    // A ledger damaged in its middle opens (only its ends are checked at opening). Once a
    // read finds the damage the counter says so, once, and books no check-out into it: a
    // record that cannot be read back is lost money.
    void aDamagedLedgerTakesNoMoreCheckouts()
    {
        openReady();
        // The program is closed, so the filler below writes to a file that no Desk holds open.
        desk.reset();
        {
            // 6000 records of 60 characters each make the file large enough that opening checks
            // only its ends.
            RecordDatabases filler(test::QuickDatabaseKeyIterations);
            QVERIFY(filler.OpenDatabase(dir->filePath(u"zb.edb"_s), u"zb"_s, PassPhrase));
            // The batch commits all the appends together at commit().
            RecordDatabases::Batch batch = filler.startBatch(u"zb"_s);
            for (int i = 0; i < 6000; ++i)
                QVERIFY(filler.appendRecord(u"zb"_s, {u"管理员"_s}, {QString(60, u'员')}));
            QVERIFY(batch.commit());
        }
        QByteArray bytes = dir->readFile(u"zb.edb"_s);
        // Flips some bits of one byte a hundred bytes past the file's middle, damaging a page that
        // only a full read reaches.
        bytes[bytes.size() / 2 + 100] = static_cast<char>(bytes[bytes.size() / 2 + 100] ^ 0x5a);
        QVERIFY(dir->writeFile(u"zb.edb"_s, bytes));
        // The restart opens the ledger without complaint, and sessions still start on 01 and 02.
        restart();
        startSession(0);
        startSession(1);
        desk->messages.clear();

        const QString unreadable =
            u"无法读取账本数据库“zb.edb”，窗口中没有列出记录，也不能收帐或导出。"
            u"账本没有改动。\n账本数据库“"_s +
            dir->filePath(u"zb.edb"_s) +
            u"”已经损坏。\n请管理员重建记帐数据库，损坏的文件会保留下来。"_s;
        const QString damaged = u"记帐数据库“"_s + dir->filePath(u"zb.edb"_s) +
                                u"”已经损坏，以后的下机不能记帐，机器会继续计时。\n"
                                u"请管理员重建记帐数据库，损坏的文件会保留下来。"_s;
        // The ledger is opened twice. The first read finds the damage and shows two boxes, hence
        // the two answers; the second shows only the unreadable box, so the damage is reported
        // once.
        for (int time = 0; time < 2; ++time) {
            ModalStep ledger(
                [](QDialog& dialog) { control<QAbstractButton>(dialog, u"关闭按钮"_s)->click(); });
            desk->messages.answerNext(MessageAnswer::Ok);
            if (time == 0)
                desk->messages.answerNext(MessageAnswer::Ok);
            menuItem(u"&G.账本"_s)->trigger();
            QVERIFY(ledger.ran());
        }
        const QString stop = test::describe(MessageIcon::Stop, u"错误"_s, unreadable);
        QCOMPARE(describeAll(desk->messages),
                 (QStringList{stop, test::describe(MessageIcon::Stop, u"错误"_s, damaged), stop}));

        desk->messages.clear();
        const QByteArray ledgerBefore = dir->readFile(u"zb.edb"_s);
        // One answer is for the confirmation, the other for the error box that refuses to book.
        checkOut(1, 1);
        QCOMPARE(
            describeAll(desk->messages),
            (QStringList{information(u"确认"_s, u"确认下机？"_s, MessageButtons::YesNo),
                         test::describe(MessageIcon::Stop, u"错误"_s,
                                        u"记帐数据库“"_s + dir->filePath(u"zb.edb"_s) +
                                            u"”已经损坏，本次下机没有记录，机器继续计时。\n"
                                            u"请管理员重建记帐数据库，损坏的文件会保留下来。"_s)}));
        // 02 keeps running and the ledger file is untouched, so the money stays uncounted rather
        // than lost in the file.
        QCOMPARE(desk->table.row(1).state, u"计时"_s);
        QCOMPARE(dir->readFile(u"zb.edb"_s), ledgerBefore);
    }

    void declinedDatabasesLeaveTheListEmpty()
    {
        // Both creation questions are answered with Cancel.
        desk->messages.answerNext(MessageAnswer::Cancel);
        desk->messages.answerNext(MessageAnswer::Cancel);
        desk->open();
        QCOMPARE(
            describeAll(desk->messages),
            (QStringList{
                information(u"询问"_s, u"确认要重建计时数据库吗？"_s, MessageButtons::OkCancel),
                information(u"询问"_s, u"确认要重建记帐数据库吗？"_s, MessageButtons::OkCancel)}));
        QCOMPARE(desk->table.rowCount(), 0);
        // Nothing is idle because the table has no rows, while the total still counts the 20
        // configured machines.
        QCOMPARE(window().panelText(2), u"空闲：0/20"_s);
        QVERIFY(!QFile::exists(dir->filePath(u"bak.edb"_s)));
        QVERIFY(!QFile::exists(dir->filePath(u"zb.edb"_s)));
        desk->messages.clear();
        desk->messages.answerNext(MessageAnswer::Ok);
        // With no rows the start button is refused, with the same box a running machine gets.
        control<QPushButton>(window(), u"按钮1"_s)->click();
        QCOMPARE(describeAll(desk->messages),
                 QStringList{information(u"信息："_s, u"机器正在运行！"_s)});
    }

    // A file that does not open is asked about like a missing one, and kept aside.
    void anUnopenableTimingDatabaseIsReplaced_data()
    {
        QTest::addColumn<bool>("otherPhrase");
        QTest::newRow("another pass phrase") << true;
        QTest::newRow("damaged") << false;
    }
    void anUnopenableTimingDatabaseIsReplaced()
    {
        QFETCH(bool, otherPhrase);
        const QString path = dir->filePath(u"bak.edb"_s);
        // A valid timing database encrypted under another phrase.
        if (otherPhrase) {
            RecordDatabases other(test::QuickDatabaseKeyIterations);
            QVERIFY(other.CreateDatabase(path, TimingDatabaseSchema(),
                                         QByteArrayLiteral("another phrase")));
        } else {
            // 4096 bytes of one repeated character, which no database can read.
            QVERIFY(dir->writeFile(u"bak.edb"_s, QByteArray(4096, 'x')));
        }
        const QByteArray old = dir->readFile(u"bak.edb"_s);

        // The answers are used up in order: rebuilding the unreadable timing file, its success
        // box, then the ledger's two boxes through agreeToCreateMissingDatabases.
        desk->messages.answerNext(MessageAnswer::Ok); // rebuild the timing database
        desk->messages.answerNext(MessageAnswer::Ok); // created
        test::agreeToCreateMissingDatabases(desk->messages, dir->path());
        desk->open();
        QCOMPARE(desk->messages.texts(),
                 (QStringList{u"确认要重建计时数据库吗？\n计时数据库“"_s + path +
                                  u"”无法解读，它可能已损坏，或者是用别的口令加密的。"_s,
                              u"创建计时数据库成功！"_s, u"确认要重建记帐数据库吗？"_s,
                              u"创建记帐数据库成功！"_s}));
        // The old file is kept aside, byte for byte, under its name, the time stamp of the start
        // and ".bad".
        QCOMPARE(asideFiles(), QStringList{u"bak.edb.20040307-090500.bad"_s});
        QCOMPARE(dir->readFile(u"bak.edb.20040307-090500.bad"_s), old);
        QCOMPARE(timingRecords().size(), 20);
    }

    // A timing table whose read stops part way (a page in the middle of its 99 records
    // overwritten) is shown as far as it was read, the rest idle. The start writes nothing
    // into the file and says so once; no change is saved into it until it is rebuilt, which
    // would turn the sessions that could not be read into idle records.
    void aTimingTableReadPartWayIsLeftAlone()
    {
        openReady();
        seedOperators();
        // The program is closed before its files are rewritten underneath it.
        desk.reset();
        const QString path = dir->filePath(u"bak.edb"_s);
        // 99 machines, so that the table and its file are large.
        const std::optional<QByteArray> settings = Gbk::encode(
            u"[基本]\r\n名称=星光网吧\r\n机器=99\r\n[费率]\r\n最小费率=2\r\n最小时间=60\r\n类型=1\r\n"_s);
        QVERIFY(settings.has_value());
        QVERIFY(dir->writeFile(u"mine.ini"_s, *settings));
        // Files of up to 256 pages are checked whole as they open, and one damaged anywhere
        // is refused there: the long remarks make this one larger, so that only the read
        // meets the damage.
        QList<MachineRow> running;
        QList<StoredMachine> stored;
        for (int number = 1; number <= 99; ++number) {
            // Every row runs since 09:05, and its remark is 1200 copies of a character that
            // differs per machine. Rows therefore never equal one another, and the file grows past
            // 256 pages.
            running.append({MachineLabel(number),
                            u"计时"_s,
                            u"09:05"_s,
                            u"0:00"_s,
                            u"0"_s,
                            {},
                            {},
                            u"20040307"_s,
                            QString(1200, QChar(u'备' + number))});
            const MachineRow& row = running.constLast();
            stored.append({row.machine, row.state, row.startTime, row.elapsed, row.amount,
                           row.limitMinutes, row.deposit, row.startDate, row.remark});
        }
        qint64 pageSize = 0;
        qint64 pages = 0;
        {
            // The writer closes everything before the reader opens the file, so the file is
            // complete on disk when it is measured.
            RecordStores writer(test::QuickDatabaseKeyIterations);
            QVERIFY(writer.openTiming(path, PassPhrase));
            QVERIFY(writer.timing().save(stored));
            writer.closeAll();
            RecordDatabases reader(test::QuickDatabaseKeyIterations);
            QVERIFY(reader.OpenDatabase(path, u"bak"_s, PassPhrase));
            QVERIFY(reader.readSql(u"bak"_s, [&](sqlite3* db, const QByteArray&, QString&) {
                const auto pragma = [db](const char* sql) {
                    sqlite3_stmt* statement = nullptr;
                    qint64 value = -1;
                    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
                        sqlite3_step(statement) == SQLITE_ROW)
                        value = sqlite3_column_int64(statement, 0);
                    sqlite3_finalize(statement);
                    return value;
                };
                pageSize = pragma("PRAGMA page_size");
                pages = pragma("PRAGMA page_count");
                // The callback fails unless the file has more than 256 pages, the size from which
                // only reading meets the damage.
                return pageSize > 0 && pages > 256;
            }));
        }
        QByteArray bytes = dir->readFile(u"bak.edb"_s);
        // The file is exactly page_size × page_count bytes, so the page offsets used below are
        // exact.
        QCOMPARE(bytes.size(), pageSize * pages);
        // Overwrites the whole middle page with one repeated byte; with 300 pages, the page at
        // index 150 starting at 150 × pageSize.
        bytes.replace((pages / 2) * pageSize, pageSize, QByteArray(pageSize, '\x5a'));
        QVERIFY(dir->writeFile(u"bak.edb"_s, bytes));
        // A restart that answers in advance the one box the damaged file raises.
        const auto restartTold = [this] {
            desk = std::make_unique<Desk>(dir->path());
            desk->messages.answerNext(MessageAnswer::Ok);
            desk->open();
            showWindow();
        };

        restartTold();
        const QString partlyRead =
            u"计时数据库“"_s + path +
            u"”没有能完整读出：列表中只有读出的机器，没有读出的机器显示为空闲。"
            u"这个文件里的内容没有作任何改动。\n在重建计时数据库，或者换上它的备份并重新启动"
            u"本程序之前，计时的改动都不能保存。"_s;
        QCOMPARE(describeAll(desk->messages),
                 QStringList{test::describe(MessageIcon::Stop, u"错误"_s, partlyRead)});
        QCOMPARE(desk->table.rowCount(), 99);
        int read = 0;
        // Counts the leading rows that came back exactly as written; the damage has to stop the
        // read somewhere between the first row and the last.
        while (read < 99 && desk->table.row(read) == running[read])
            ++read;
        QVERIFY2(read > 0 && read < 99, qPrintable(QString::number(read)));
        for (int row = read; row < 99; ++row)
            QCOMPARE(desk->table.row(row), MachineRow::idle(row + 1));
        // The start left the damaged file byte for byte as it was.
        QCOMPARE(dir->readFile(u"bak.edb"_s), bytes);

        // A session started on a machine shown idle is refused, and so is the exit's save.
        desk->messages.clear();
        desk->messages.answerNext(MessageAnswer::Ok);
        // Row 98 is 99号, shown idle because it was not read; starting a session there is refused
        // and undone.
        startSession(98);
        QCOMPARE(describeAll(desk->messages),
                 QStringList{test::describe(
                     MessageIcon::Stop, u"错误"_s,
                     u"计时数据库“"_s + path +
                         u"”不能写入：它没有能完整读出，刚才的操作没有保存，已经撤销。\n"
                         u"请重建计时数据库，或者换上它的备份后重新启动本程序。"_s)});
        QCOMPARE(desk->table.row(98), MachineRow::idle(99));
        desk->messages.clear();
        desk->CurrentOperator = u"老板"_s;
        // The check-out of 01 is refused as well, and the ledger receives nothing.
        checkOut(0, 1);
        QCOMPARE(
            describeAll(desk->messages).constLast(),
            test::describe(MessageIcon::Stop, u"错误"_s,
                           u"计时数据库“"_s + path +
                               u"”不能写入：它没有能完整读出，本次下机没有记录，机器继续计时。\n"
                               u"请重建计时数据库，或者换上它的备份后重新启动本程序。"_s));
        QCOMPARE(desk->table.row(0).state, u"计时"_s);
        QCOMPARE(ledgerRecords(), QList<QStringList>());
        // The exit saved nothing, so the next start shows the same single box and finds the same
        // bytes.
        restartTold();
        QCOMPARE(desk->messages.shown().size(), 1);
        QCOMPARE(dir->readFile(u"bak.edb"_s), bytes);

        // Rebuilt, the table takes changes again; the damaged file is kept aside whole.
        desk->CurrentOperator = u"老板"_s;
        desk->messages.clear();
        desk->messages.answerNext(MessageAnswer::Ok); // rebuild
        desk->messages.answerNext(MessageAnswer::Ok); // created
        // Rebuilding asks and confirms like the first creation; the damaged file is kept aside
        // unchanged.
        menuItem(u"&R重建计时"_s)->trigger();
        QCOMPARE(desk->messages.texts(),
                 (QStringList{u"确认要重建计时数据库吗？"_s, u"创建计时数据库成功！"_s}));
        QCOMPARE(dir->readFile(asideFiles().value(0)), bytes);
        desk->messages.clear();
        // After the rebuild, starting a session on 99号 is stored without any box.
        startSession(98);
        QVERIFY(desk->messages.shown().isEmpty());
        QCOMPARE(timingRecords().value(98).value(1), u"计时"_s);
    }

    void theSkinIsChosen_data()
    {
        QTest::addColumn<bool>("configuredExists");
        QTest::addColumn<bool>("defaultExists");
        QTest::addColumn<QString>("applied"); // relative to the program directory
        QTest::newRow("configured") << true << true << u"Skins/蓝色.skn"_s;
        QTest::newRow("configured missing") << false << true << u"Skins/mxskin21.skn"_s;
        QTest::newRow("both missing") << false << false << QString();
    }
    void theSkinIsChosen()
    {
        QFETCH(bool, configuredExists);
        QFETCH(bool, defaultExists);
        QFETCH(QString, applied);
        // The settings name the configured skin by its full path inside the program directory.
        writeSettings(u"星光网吧"_s, dir->filePath(u"Skins/蓝色.skn"_s));
        if (configuredExists)
            QVERIFY(dir->writeFile(u"Skins/蓝色.skn"_s, QByteArrayLiteral("skin")));
        if (!defaultExists)
            QVERIFY(QFile::remove(dir->filePath(u"Skins/mxskin21.skn"_s)));
        // The four database boxes come first, which is why the comparisons below skip them with
        // mid(4).
        test::agreeToCreateMissingDatabases(desk->messages, dir->path());
        // Only when no skin file can be found is a box shown, answered here in advance.
        if (applied.isEmpty())
            desk->messages.answerNext(MessageAnswer::Ok); // 皮肤文件缺失！
        desk->open();
        const QStringList shown = desk->messages.texts().mid(4); // after the databases
        if (applied.isEmpty()) {
            QVERIFY(desk->skins.applied.isEmpty());
            QCOMPARE(describeAll(desk->messages).mid(4),
                     QStringList{information(u"信息"_s, u"皮肤文件缺失！"_s)});
            return;
        }
        QCOMPARE(desk->skins.applied, QStringList{dir->filePath(applied)});
        // The skin is applied to the main window only.
        QCOMPARE(desk->skins.windows, QList<QWidget*>{desk->window.get()});
        QVERIFY(shown.isEmpty());
    }

    void closingAsksFirst()
    {
        openReady();
        desk->messages.answerNext(MessageAnswer::Cancel);
        // close() returns false when the question is cancelled, and the window stays up.
        QVERIFY(!window().close());
        QVERIFY(window().isVisible());
        QCOMPARE(describeAll(desk->messages),
                 QStringList{
                     information(u"退出？"_s, u"确认要退出程序吗？"_s, MessageButtons::OkCancel)});
        // After a cancelled close the timer still runs and the timing database stays open.
        QVERIFY(control<QTimer>(window(), u"计时时钟"_s)->isActive());
        QVERIFY(desk->stores.timing().isOpen());
        desk->messages.answerNext(MessageAnswer::Ok);
        QVERIFY(window().close());
        QVERIFY(!window().isVisible());
        QCOMPARE(desk->messages.texts(), QStringList(2, u"确认要退出程序吗？"_s));
    }

    void guardedCommandsRefuseOthers_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("operatorName");
        QTest::addColumn<QString>("category");
        // With nobody logged in the category is empty, and the refusal text names it as such.
        QTest::newRow("rebuild timing, nobody logged in")
            << u"&R重建计时"_s << QString() << QString();
        QTest::newRow("rebuild timing, 网管") << u"&R重建计时"_s << u"小王"_s << u"网管"_s;
        QTest::newRow("rebuild ledger, 网管") << u"&J重建记帐"_s << u"小王"_s << u"网管"_s;
        QTest::newRow("reset, 网管") << u"重新"_s << u"小王"_s << u"网管"_s;
    }
    void guardedCommandsRefuseOthers()
    {
        QFETCH(QString, command);
        QFETCH(QString, operatorName);
        QFETCH(QString, category);
        openReady();
        seedOperators();
        desk->CurrentOperator = operatorName;
        startSession(0);
        desk->messages.clear();

        // The refusal is a single box, answered in advance.
        desk->messages.answerNext(MessageAnswer::Ok);
        menuItem(command)->trigger();
        QCOMPARE(
            describeAll(desk->messages),
            QStringList{information(
                QString(),
                u"    你所属的分类(级别)是“"_s + category +
                    u"”，无执行此操作的权限，请用默认管理\r\n员或其他有此权限的用户身份重新登录！"_s)});
        // 01's session survives the refused command in the table and in its stored record, and no
        // file is set aside.
        QCOMPARE(desk->table.row(0).state, u"计时"_s);
        QVERIFY(asideFiles().isEmpty());
        QCOMPARE(timingRecords().value(0).value(1), u"计时"_s);
    }

    void rebuildingTheTimingDatabase()
    {
        openReady();
        seedOperators();
        desk->CurrentOperator = u"老板"_s;
        startSession(0);
        desk->messages.clear();

        desk->messages.answerNext(MessageAnswer::Ok); // rebuild
        desk->messages.answerNext(MessageAnswer::Ok); // created
        menuItem(u"&R重建计时"_s)->trigger();
        // The rebuild question defaults to Cancel, so Enter alone would not rebuild.
        QCOMPARE(describeAll(desk->messages),
                 (QStringList{information(u"询问"_s, u"确认要重建计时数据库吗？"_s,
                                          MessageButtons::OkCancelDefaultCancel),
                              information(u"信息"_s, u"创建计时数据库成功！"_s)}));
        // After the rebuild all 20 machines are idle, including the 01 that was running.
        QCOMPARE(desk->table.idleCount(), 20);
        QCOMPARE(window().panelText(2), u"空闲：20/20"_s);
        QTimer* tick = control<QTimer>(window(), u"计时时钟"_s);
        QVERIFY(tick->isActive());
        // The tick restarts at its 3000 ms interval.
        QCOMPARE(tick->interval(), 3000);
        QCOMPARE(timingRecords().size(), 20);
        QCOMPARE(timingRecords().value(0), idleCells(1));

        // The old file is kept whole beside the new one.
        const QStringList aside = asideFiles();
        QCOMPARE(aside.size(), 1);
        // The file set aside still holds 01 as 计时, the state it had before the rebuild.
        const auto old =
            test::storedRecords(dir->filePath(aside.at(0)), PassPhrase, test::TimingFieldNames());
        QCOMPARE(old.value(0).value(1), u"计时"_s);
    }

    void rebuildingTheLedger()
    {
        openReady();
        seedOperators();
        desk->CurrentOperator = u"老板"_s;
        startSession(0);
        LedgerRecord record;
        record.date = desk->clock.now();
        record.machine = u"05号"_s;
        record.amount = StoredMoney::of(3);
        // Appends the record straight through the store, without a check-out.
        QVERIFY(desk->stores.ledger().append(record));
        desk->messages.clear();

        desk->messages.answerNext(MessageAnswer::Ok); // rebuild
        desk->messages.answerNext(MessageAnswer::Ok); // created
        menuItem(u"&J重建记帐"_s)->trigger();
        QCOMPARE(describeAll(desk->messages),
                 (QStringList{information(u"询问"_s, u"确认要重建记帐数据库吗？"_s,
                                          MessageButtons::OkCancelDefaultCancel),
                              information(QString(), u"创建记帐数据库成功！"_s)}));
        QCOMPARE(ledgerRecords(), QList<QStringList>());
        // A rebuilt ledger leaves the sessions running, and the old file set aside holds the one
        // record.
        QCOMPARE(desk->table.row(0).state, u"计时"_s); // the sessions run on
        const QStringList aside = asideFiles();
        QCOMPARE(aside.size(), 1);
        QCOMPARE(test::storedRecords(dir->filePath(aside.at(0)), PassPhrase, LedgerFields).size(),
                 1);
    }

    void aCancelledRebuildKeepsTheDatabaseWorking_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("timing") << u"&R重建计时"_s;
        QTest::newRow("ledger") << u"&J重建记帐"_s;
    }
    void aCancelledRebuildKeepsTheDatabaseWorking()
    {
        QFETCH(QString, command);
        openReady();
        seedOperators();
        desk->CurrentOperator = u"老板"_s;
        desk->messages.answerNext(MessageAnswer::Cancel);
        // Cancelling shows only the question and sets nothing aside.
        menuItem(command)->trigger();
        QCOMPARE(desk->messages.shown().size(), 1);
        QVERIFY(asideFiles().isEmpty());

        // Both databases still take writes after the cancel: the start is stored, and the
        // check-out below is booked.
        startSession(0);
        QCOMPARE(timingRecords().value(0).value(1), u"计时"_s);
        ModalStep step(
            [](QDialog& dialog) { control<QAbstractButton>(dialog, u"确认下机按钮"_s)->click(); });
        desk->messages.answerNext(MessageAnswer::Yes); // 确认下机？
        menuItem(u"下机"_s)->trigger();
        QVERIFY(step.ran());
        // mid(1) skips the cancelled rebuild question that came before.
        QCOMPARE(desk->messages.texts().mid(1), QStringList{u"确认下机？"_s});
        QCOMPARE(ledgerRecords().size(), 1);
        QCOMPARE(timingRecords().value(0), idleCells(1));
    }

    // Every action that changes money or what the counter holds leaves one entry in the
    // café's log, written by the operator logged in, at the time of the action.
    void everyActionLeavesItsEntry_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("machine");
        QTest::addColumn<QString>("details");
        QTest::newRow("上机") << u"上机"_s << u"03号"_s << u"计时"_s;
        QTest::newRow("限时上机") << u"上机"_s << u"05号"_s << u"限时，押金10元，限时120分钟"_s;
        QTest::newRow("下机") << u"下机"_s << u"01号"_s << u"应收0元，实收0元，按金额"_s;
        QTest::newRow("换机") << u"换机"_s << u"01号"_s << u"从01号换到03号"_s;
        QTest::newRow("转换") << u"转换"_s << u"01号"_s << u"计时转为限时，押金20元，限时180分钟"_s;
        QTest::newRow("续费") << u"续费"_s << u"05号"_s
                              << u"续费5元，加时1小时，押金15元，限时180分钟"_s;
        QTest::newRow("清空") << u"清空"_s << u"06号"_s << u"清空备注：耳机坏了"_s;
        QTest::newRow("重新") << u"重新"_s << QString() << u"01号 计时 用时0:00 金额0"_s;
        QTest::newRow("重建记帐") << u"重建记帐"_s << QString()
                                  << u"原来的文件改名为“"_s + u"zb.edb.20040307-090500.bad”"_s;
    }
    void everyActionLeavesItsEntry()
    {
        QFETCH(QString, action);
        QFETCH(QString, machine);
        QFETCH(QString, details);
        openReady();
        seedOperators();
        desk->CurrentOperator = u"老板"_s;
        // The data tag names the action that performAction carries out.
        const QString row = QString::fromUtf8(QTest::currentDataTag());
        // Every other action needs a running session: 05 limited to 2 hours with a 10 deposit for
        // 续费, otherwise a timed 01.
        if (row != u"上机" && row != u"限时上机")
            startSession(row == u"续费" ? 4 : 0, u"2"_s, u"10"_s, row == u"续费");
        const qsizetype before = loggedEntries().size();
        performAction(row);
        const QList<LoggedEntry> entries = loggedEntries();
        QCOMPARE(entries.size(), before + 1);
        // The newest entry comes first in the list.
        const AuditEntry& newest = entries.constFirst().entry;
        QCOMPARE(newest.action, action);
        QCOMPARE(newest.machine, machine);
        // The bare file name in the expected details becomes the full path that the rebuild logs.
        QCOMPARE(newest.details, details.replace(u"zb.edb"_s, dir->filePath(u"zb.edb"_s)));
        QCOMPARE(newest.operatorName, u"老板"_s);
        QCOMPARE(newest.time, desk->clock.now());
        // The log's chain must still check as intact after the new entry.
        QVERIFY(desk->stores.history().auditLog().checkChain().intact);
    }

    // The data folder's pass phrase opens every backup of the café: the settings' page
    // "数据" shows it only to the administrator who types his password once more, and the
    // log says who saw it.
    void theDataPassPhraseNeedsTheAdministratorsPassword()
    {
        openReady();
        seedOperators();
        desk->CurrentOperator = u"老板"_s;
        const qsizetype before = loggedEntries().size();
        QString shownPhrase;
        // The inner dialogs' steps can only be set once the outer dialog is open, and they must
        // outlive the callbacks, so they are held here.
        std::optional<ModalStep> confirm;
        std::optional<ModalStep> phrase;
        ModalStep settings([&](QDialog& dialog) {
            auto* tabs = control<QTabWidget>(dialog, u"选择夹1"_s);
            // Clicks the fifth tab by its rectangle, as a mouse would.
            QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {},
                              tabs->tabBar()->tabRect(4).center());
            QCOMPARE(tabs->tabText(tabs->currentIndex()), u"数据"_s);
            confirm.emplace([&](QDialog& password) {
                QCOMPARE(password.windowTitle(), u"显示数据口令"_s);
                auto* box = control<QLineEdit>(password, u"口令编辑框"_s);
                // A wrong password shows nothing and asks again.
                desk->messages.answerNext(MessageAnswer::Ok);
                QTest::keyClicks(box, u"admi"_s);
                QTest::keyClick(box, Qt::Key_Return);
                QVERIFY(password.isVisible());
                // No step for the phrase window exists yet, so one opened by the wrong password
                // could not have been handled.
                QVERIFY(!phrase);
                phrase.emplace([&](QDialog& window) {
                    shownPhrase = control<QLineEdit>(window, u"口令显示框"_s)->text();
                    QTest::mouseClick(control<QPushButton>(window, u"关闭按钮"_s), Qt::LeftButton);
                });
                // Typing the whole password after the wrong one relies on the box having been
                // emptied after the failure.
                QTest::keyClicks(box, u"admin"_s);
                QTest::keyClick(box, Qt::Key_Return);
            });
            QTest::mouseClick(control<QPushButton>(dialog, u"显示口令按钮"_s), Qt::LeftButton);
            QTest::mouseClick(control<QPushButton>(dialog, u"设置取消按钮"_s), Qt::LeftButton);
        });
        menuItem(u"&O.设置"_s)->trigger();
        QVERIFY(settings.ran() && confirm && confirm->ran() && phrase && phrase->ran());
        QVERIFY(!confirm->leftOpen() && !phrase->leftOpen());
        QCOMPARE(shownPhrase, QString::fromLatin1(test::DeskPassPhrase));
        // The only box shown was the one for the wrong password.
        QCOMPARE(desk->messages.texts(), QStringList{u"管理员口令不正确，请重新输入！"_s});
        const QList<LoggedEntry> entries = loggedEntries();
        // Showing the phrase added exactly one entry to the log.
        QCOMPARE(entries.size(), before + 1);
        QCOMPARE(entries.constFirst().entry.action, u"显示数据口令"_s);
        QCOMPARE(entries.constFirst().entry.operatorName, u"老板"_s);

        // Cancelled, or an operator without the right, sees nothing.
        for (const QString& who : {u"老板"_s, u"小王"_s}) {
            desk->CurrentOperator = who;
            desk->messages.clear();
            // Closes the pass phrase's window, should it ever open.
            bool phraseShown = false;
            // Every 5 ms the watch rejects a window titled 数据口令 should one open, so a phrase shown
            // by mistake fails the check instead of blocking the test.
            QTimer watch;
            connect(&watch, &QTimer::timeout, &watch, [&phraseShown] {
                auto* open = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                if (open && open->windowTitle() == u"数据口令") {
                    phraseShown = true;
                    open->reject();
                }
            });
            watch.start(5);
            std::optional<ModalStep> cancel;
            ModalStep again([&](QDialog& dialog) {
                auto* tabs = control<QTabWidget>(dialog, u"选择夹1"_s);
                tabs->setCurrentIndex(4);
                cancel.emplace([&](QDialog& password) {
                    QTest::keyClicks(control<QLineEdit>(password, u"口令编辑框"_s), u"admin"_s);
                    QTest::mouseClick(control<QPushButton>(password, u"取消按钮"_s),
                                      Qt::LeftButton);
                });
                QTest::mouseClick(control<QPushButton>(dialog, u"显示口令按钮"_s), Qt::LeftButton);
                QTest::mouseClick(control<QPushButton>(dialog, u"设置取消按钮"_s), Qt::LeftButton);
            });
            if (who == u"小王")
                desk->messages.answerNext(MessageAnswer::Ok); // no right to the settings
            menuItem(u"&O.设置"_s)->trigger();
            QVERIFY(!phraseShown);
            // The settings dialog opened for 老板 only.
            QCOMPARE(again.ran(), who == u"老板");
        }
        // Neither of the two attempts added a log entry.
        QCOMPARE(loggedEntries().size(), before + 1);
    }

    void resettingTheTiming_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }
    void resettingTheTiming()
    {
        QFETCH(bool, confirm);
        openReady();
        seedOperators();
        desk->CurrentOperator = u"老板"_s;
        startSession(0);
        startSession(4, u"2"_s, u"10"_s, true);
        const QList<MachineRow> running = desk->table.rows();
        desk->messages.clear();

        desk->messages.answerNext(confirm ? MessageAnswer::Ok : MessageAnswer::Cancel);
        menuItem(u"重新"_s)->trigger();
        QCOMPARE(describeAll(desk->messages),
                 QStringList{information(u"清空计时？"_s, u"此操作将清空列表框的计时，继续吗？"_s,
                                         MessageButtons::OkCancelDefaultCancel)});
        if (!confirm) {
            QCOMPARE(desk->table.rows(), running);
            // The selector still names 05, where the last session was started.
            QCOMPARE(selector()->currentText(), u"05"_s);
            QCOMPARE(window().panelText(2), u"空闲：18/20"_s);
            return;
        }
        QList<QStringList> idle;
        QStringList numbers;
        for (int number = 1; number <= 20; ++number) {
            QCOMPARE(cells(desk->table.row(number - 1)), idleCells(number));
            idle.append(idleCells(number));
            numbers.append(MachineNumberText(number));
        }
        QCOMPARE(desk->table.rowCount(), 20);
        QStringList items;
        for (int i = 0; i < selector()->count(); ++i)
            items.append(selector()->itemText(i));
        QCOMPARE(items, numbers);
        QCOMPARE(selector()->currentText(), u"01"_s);
        QCOMPARE(window().panelText(2), u"空闲：20/20"_s);
        QCOMPARE(timingRecords(), idle);
        // The dropped sessions leave no ledger records.
        QCOMPARE(ledgerRecords(), QList<QStringList>()); // dropped without records
    }

    // A stray Enter on a question whose "yes" destroys something answers "no": nothing
    // changes, neither in the window nor in the program's files.
    void enterOnADestructiveQuestionDestroysNothing_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("question"); // empty: the delete question, named below
        QTest::addColumn<MessageButtons>("buttons");
        const MessageButtons cancel = MessageButtons::OkCancelDefaultCancel;
        QTest::newRow("重新") << u"重新"_s << u"此操作将清空列表框的计时，继续吗？"_s << cancel;
        QTest::newRow("重建计时") << u"&R重建计时"_s << u"确认要重建计时数据库吗？"_s << cancel;
        QTest::newRow("重建记帐") << u"&J重建记帐"_s << u"确认要重建记帐数据库吗？"_s << cancel;
        QTest::newRow("删除用户") << u"&C.删除用户"_s << QString() << cancel;
        QTest::newRow("还原用户信息")
            << u"&H.还原用户信息"_s
            << u"    由于本程序不会对你所指定的用户信息备份文件格式进行校验，如果你指定的"
               u"用户信息备份文件格式有误，将会导致现有用户信息丢失。\r\n"
               u"    强烈建议你在还原用户信息之前，先备份现有用户信息。\r\n"
               u"    你确定现在开始从备份文件还原用户信息吗？"_s
            << MessageButtons::YesNoDefaultNo;
        QTest::newRow("收帐") << u"&G.账本"_s << u"确认要收帐吗？此操作会清空数据库所有记录。"_s
                              << cancel;
    }
    void enterOnADestructiveQuestionDestroysNothing()
    {
        QFETCH(QString, command);
        QFETCH(QString, question);
        QFETCH(MessageButtons, buttons);
        openReady();
        seedOperators();
        desk->CurrentOperator = u"老板"_s;
        startSession(0);
        LedgerRecord record;
        record.date = desk->clock.now();
        record.machine = u"05号"_s;
        record.amount = StoredMoney::of(3);
        QVERIFY(desk->stores.ledger().append(record));
        // Two operators are loaded, so 删除用户 has a user to offer.
        QCOMPARE(desk->userFile.LoadOperators(), 2);
        desk->messages.clear();
        const QList<MachineRow> rows = desk->table.rows();
        const QStringList operators = desk->userFile.OperatorNameList;
        // The files, rows and operators are captured here, so that after the Enter all three can
        // be compared unchanged.
        const QMap<QString, QString> files = programFiles();

        // The dialogs' questions come from their buttons, pressed with the keyboard.
        std::optional<ModalStep> step;
        if (command == u"&C.删除用户") {
            // The expected question is built inside the dialog from the user it offers; `question`
            // is captured by reference for the comparison afterwards.
            step.emplace([this, &question](QDialog& dialog) {
                question = u"真的要删除用户"_s +
                           control<QComboBox>(dialog, u"用户组合框"_s)->currentText() + u"吗？"_s;
                // The next box is answered by an Enter keypress rather than by a queued answer.
                desk->messages.pressEnterInNext();
                // Space activates the focused push button the way a keyboard user would.
                QTest::keyClick(control<QPushButton>(dialog, u"删除按钮"_s), Qt::Key_Space);
                dialog.reject();
            });
        } else if (command == u"&G.账本") {
            step.emplace([this](QDialog& dialog) {
                desk->messages.pressEnterInNext();
                QTest::keyClick(control<QPushButton>(dialog, u"收帐按钮"_s), Qt::Key_Space);
                // The total is still 3, so declining kept the ledger intact.
                QCOMPARE(control<QLabel>(dialog, u"总额值"_s)->text(), u"3"_s);
                dialog.reject();
            });
        } else {
            desk->messages.pressEnterInNext();
        }
        menuItem(command)->trigger();
        if (step)
            QVERIFY(step->ran());

        QCOMPARE(desk->messages.shown().size(), 1);
        QCOMPARE(desk->messages.shown().constFirst().text, question);
        QCOMPARE(desk->messages.shown().constFirst().buttons, buttons);
        QCOMPARE(desk->table.rows(), rows);
        QCOMPARE(selector()->count(), 20);
        QCOMPARE(desk->userFile.OperatorNameList, operators);
        QCOMPARE(programFiles(), files);
        // No file dialog was opened, so 还原用户信息 never got as far as asking for a backup file.
        QVERIFY(desk->fileDialogs.asked().isEmpty());
        QVERIFY(!desk->exit.ended());
    }
};

// QTEST_MAIN creates the QApplication and runs each private slot as a test; the moc include
// supplies the Q_OBJECT code for the class defined in this .cpp.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
