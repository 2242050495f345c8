#include "Desk.h"
#include "KeyboardWalk.h"
#include "ModalStep.h"
#include "Patience.h"
#include "RecordingPrintOutput.h"
#include "ScriptedMessages.h"
#include "TestProgramDir.h"
#include "Typing.h"
#include "WindowManagerDisplay.h"
#include "accounting/ListReport.h"
#include "app/MainWindow.h"
#include "platform/Gbk.h"
#include "platform/QtPrintEngine.h"
#include "sessions/MachineTableModel.h"
#include "storage/RecordStores.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <memory>

using namespace quorvel;
using namespace Qt::StringLiterals;

using test::control;
using test::Desk;
using test::ModalStep;

namespace {

QString heard(const QWidget* widget)
{
    return QAccessible::queryAccessibleInterface(const_cast<QWidget*>(widget))
        ->text(QAccessible::Name);
}

// What a screen reader reads as a control's caption: the label it is labelled by.
QString labelOf(QWidget* widget)
{
    const auto labels =
        QAccessible::queryAccessibleInterface(widget)->relations(QAccessible::Label);
    return labels.isEmpty() ? QString() : labels.constFirst().first->text(QAccessible::Name);
}

} // namespace

// The whole counter from the keyboard: the list's row chosen with the keys as with a
// click, Tab through every window in reading order, radio groups stopped on once, and
// values that screen readers hear with their captions.
class TestKeyboard : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestProgramDir> dir;
    std::unique_ptr<Desk> desk;
    // The real preview, for a test that prints from it, and what it printed.
    test::RecordingPrintOutput printed;
    std::unique_ptr<QtPrintEngine> preview;

    void writeSettings(const QString& chargeMode)
    {
        const std::optional<QByteArray> bytes = Gbk::encode(
            u"[基本]\r\n名称=星光网吧\r\n机器=20\r\n[费率]\r\n最小费率=2\r\n最小时间=60\r\n类型=%1\r\n"_s
                .arg(chargeMode));
        QVERIFY(bytes.has_value());
        QVERIFY(dir->writeFile(u"mine.ini"_s, *bytes));
    }

    // The window shown on a fresh directory, 老板 (who has every right) logged in.
    void openReady()
    {
        desk->open();
        QVERIFY(desk->userFile.SeedDefaultAccounts(
            {u"老板"_s, u"小王"_s},
            {u"21232f297a57a5a743894a0e4a801fc3"_s, u"21232f297a57a5a743894a0e4a801fc3"_s},
            {u"管理员"_s, u"网管"_s}, {u"管理员"_s, u"网管"_s}, {u"真"_s, u"假"_s}));
        QVERIFY(desk->userFile.LoadOperators() == 2);
        desk->CurrentOperator = u"老板"_s;
        window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
        desk->messages.clear();
    }

    MainWindow& window() { return *desk->window; }
    QTableView* list() { return control<QTableView>(window(), u"超级列表框"_s); }
    QComboBox* selector() { return control<QComboBox>(window(), u"机器列表框"_s); }

    void clickRow(int row)
    {
        const QRect cell = list()->visualRect(desk->table.index(row, 0));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(list()->currentIndex().row(), row);
    }

    // A session started as the operator does with the mouse.
    void startSession(int row, bool limited = false)
    {
        clickRow(row);
        control<QRadioButton>(window(), limited ? u"限时单选框"_s : u"计时单选框"_s)->click();
        if (limited) {
            test::typeIntoDropDown(control<QComboBox>(window(), u"限时编辑框"_s), u"2"_s);
            test::typeIntoDropDown(control<QComboBox>(window(), u"押金编辑框"_s), u"10"_s);
        }
        control<QPushButton>(window(), u"按钮1"_s)->click();
        QVERIFY(desk->table.row(row).state != SessionState::Idle);
    }

    // Presses keys on the list, which has the focus: key names, or digits typed.
    void pressOnList(const QStringList& keys)
    {
        QVERIFY(test::focusIn(window(), *list()));
        static const QMap<QString, Qt::Key> named{
            {u"Up"_s, Qt::Key_Up},         {u"Down"_s, Qt::Key_Down},
            {u"PageUp"_s, Qt::Key_PageUp}, {u"PageDown"_s, Qt::Key_PageDown},
            {u"Home"_s, Qt::Key_Home},     {u"End"_s, Qt::Key_End}};
        for (const QString& key : keys) {
            if (named.contains(key))
                QTest::keyClick(list(), named.value(key));
            else
                QTest::keyClicks(list(), key);
        }
    }

    // Opens the window named as the tests' tables name it and runs `step` on it; the
    // main window itself runs at once.
    void onWindow(const QString& name, const std::function<void(QWidget&)>& step)
    {
        if (name == u"主窗口") {
            step(window());
            return;
        }
        if (name == u"打印预览") {
            test::RecordingPrintOutput output;
            QtPrintEngine engine(output);
            ModalStep preview([&step](QDialog& dialog) { step(dialog); });
            PrintListReport(engine, desk->table, u"星光网吧"_s, u"操作员：老板"_s,
                            PageOrientation::Landscape, QDate(2004, 3, 7));
            QVERIFY(preview.ran());
            QVERIFY(output.orientations.isEmpty());
            return;
        }
        static const QMap<QString, QString> items{
            {u"账本"_s, u"&G.账本"_s},         {u"历史帐目"_s, u"&L.历史帐目"_s},
            {u"打印记录"_s, u"&P.打印记录"_s}, {u"添加新用户"_s, u"&A.添加用户"_s},
            {u"删除用户"_s, u"&C.删除用户"_s}, {u"修改用户口令"_s, u"&X.修改口令"_s},
            {u"登录"_s, u"&D重新登陆"_s},      {u"下机"_s, u"下机"_s},
            {u"转换计费方式"_s, u"转换"_s},    {u"增加时间"_s, u"续费"_s},
            {u"修改/查看"_s, u"&S.修改"_s},    {u"关于"_s, u"&A.关于"_s}};
        const QString page = name.section(u' ', 1);
        ModalStep dialog([&step, &page](QDialog& shown) {
            if (!page.isEmpty()) { // the settings' page, chosen by a click on its tab
                QTabBar* tabs = control<QTabWidget>(shown, u"选择夹1"_s)->tabBar();
                for (int tab = 0; tab < tabs->count(); ++tab) {
                    if (tabs->tabText(tab) == page)
                        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tab).center());
                }
            }
            step(shown);
        });
        if (name == u"下机")
            desk->messages.answerNext(MessageAnswer::Yes); // 确认下机？
        if (name == u"换机") {
            control<QAbstractButton>(window(), u"换机按钮"_s)->click();
        } else {
            desk->menuItem(name.startsWith(u"设置") ? u"&O.设置"_s : items.value(name))->trigger();
        }
        QVERIFY(dialog.ran());
    }

private slots:
    void init()
    {
        dir = std::make_unique<test::TestProgramDir>();
        QVERIFY(dir->isValid());
        writeSettings(u"1"_s);
        QVERIFY(QDir(dir->path()).mkpath(u"Skins"_s));
        QVERIFY(dir->writeFile(u"Skins/mxskin21.skn"_s, QByteArrayLiteral("skin")));
        desk = std::make_unique<Desk>(dir->path());
    }

    void cleanup()
    {
        desk.reset();
        preview.reset();
        printed = {};
        test::verifyNoWindowLeftOpen();
    }

    // A row made current from the keyboard is the row the commands act on, as after a
    // click: the selector names it and the list has it selected.
    void keysChooseTheRow_data()
    {
        QTest::addColumn<int>("clicked");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<int>("row");
        QTest::newRow("Down") << 0 << QStringList{u"Down"_s} << 1;
        QTest::newRow("Down, Down, Up") << 0 << QStringList{u"Down"_s, u"Down"_s, u"Up"_s} << 1;
        QTest::newRow("End") << 3 << QStringList{u"End"_s} << 19;
        QTest::newRow("Home") << 12 << QStringList{u"Home"_s} << 0;
        QTest::newRow("Page Down to the end")
            << 0 << QStringList{u"PageDown"_s, u"PageDown"_s, u"PageDown"_s} << 19;
        QTest::newRow("Page Up to the top")
            << 19 << QStringList{u"PageUp"_s, u"PageUp"_s, u"PageUp"_s} << 0;
        QTest::newRow("07 typed") << 0 << QStringList{u"07"_s} << 6;
        QTest::newRow("1, then 2 typed") << 0 << QStringList{u"1"_s, u"2"_s} << 11;
        QTest::newRow("20 typed") << 3 << QStringList{u"20"_s} << 19;
        QTest::newRow("21 names no machine") << 3 << QStringList{u"21"_s} << 3;
        // An arrow between the digits starts afresh: "7" alone names nothing yet.
        QTest::newRow("0, Down, 7") << 3 << QStringList{u"0"_s, u"Down"_s, u"7"_s} << 4;
        QTest::newRow("0, Down, 7, 5")
            << 3 << QStringList{u"0"_s, u"Down"_s, u"7"_s, u"5"_s} << 4; // 75: no machine
    }
    void keysChooseTheRow()
    {
        QFETCH(int, clicked);
        QFETCH(QStringList, keys);
        QFETCH(int, row);
        openReady();
        clickRow(clicked);
        pressOnList(keys);
        QCOMPARE(list()->currentIndex().row(), row);
        QCOMPARE(list()->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(list()->selectionModel()->selectedRows().constFirst().row(), row);
        // The machine it names; a digit still waiting for its second shows in its place.
        QCOMPARE(selector()->itemText(selector()->currentIndex()), MachineNumberText(row + 1));
        QCOMPARE(QApplication::focusWidget(), list());
    }

    // A machine's two digits, typed on the list or in the selector, show in the selector
    // while they are typed; a pause longer than the platform's keyboard input interval
    // starts afresh, so that a digit typed long ago never joins later ones into another
    // machine.
    void aPauseStartsTheTypingAfresh_data()
    {
        QTest::addColumn<QString>("typedIn");
        QTest::addColumn<QStringList>("keys"); // "…": a pause
        QTest::addColumn<int>("row");
        for (const QString& typedIn : {u"超级列表框"_s, u"机器列表框"_s}) {
            const QByteArray where = typedIn == u"超级列表框" ? "list: " : "selector: ";
            QTest::newRow(QByteArray(where + "1, a pause, 05").constData())
                << typedIn << QStringList{u"1"_s, u"…"_s, u"05"_s} << 4;
            QTest::newRow(QByteArray(where + "9, a pause, 15").constData())
                << typedIn << QStringList{u"9"_s, u"…"_s, u"15"_s} << 14;
            QTest::newRow(QByteArray(where + "0, a pause").constData())
                << typedIn << QStringList{u"0"_s, u"…"_s} << 3;
            QTest::newRow(QByteArray(where + "12").constData())
                << typedIn << QStringList{u"12"_s} << 11;
        }
    }
    void aPauseStartsTheTypingAfresh()
    {
        QFETCH(QString, typedIn);
        QFETCH(QStringList, keys);
        QFETCH(int, row);
        openReady();
        clickRow(3);
        QVERIFY(test::focusIn(window(), *control<QWidget>(window(), typedIn)));
        for (const QString& key : keys) {
            if (key != u"…") {
                QTest::keyClicks(QApplication::focusWidget(), key);
                continue;
            }
            QCOMPARE(selector()->currentText(), keys.value(keys.indexOf(key) - 1));
            // Once the interval has passed, the selector names the chosen machine again.
            QTRY_COMPARE(selector()->currentText(),
                         MachineNumberText(list()->currentIndex().row() + 1));
        }
        QCOMPARE(list()->currentIndex().row(), row);
        QCOMPARE(list()->selectionModel()->selectedRows().constFirst().row(), row);
        QCOMPARE(selector()->currentText(), MachineNumberText(row + 1));
    }

    // The digits typed so far show in "机器号：", and the machine chosen stays chosen until a
    // number is complete; a command meanwhile acts on the machine chosen, shown again.
    void theSelectorShowsTheDigitsTyped_data()
    {
        QTest::addColumn<QString>("typedIn");
        QTest::newRow("on the list") << u"超级列表框"_s;
        QTest::newRow("in the selector") << u"机器列表框"_s;
    }
    void theSelectorShowsTheDigitsTyped()
    {
        QFETCH(QString, typedIn);
        openReady();
        clickRow(3);
        QVERIFY(test::focusIn(window(), *control<QWidget>(window(), typedIn)));
        QStringList shown;
        QList<int> rows;
        for (const QString& digit : {u"1"_s, u"2"_s, u"0"_s}) {
            QTest::keyClicks(QApplication::focusWidget(), digit);
            shown.append(selector()->currentText());
            rows.append(list()->currentIndex().row());
        }
        QCOMPARE(shown, (QStringList{u"1"_s, u"12"_s, u"0"_s}));
        QCOMPARE(rows, (QList<int>{3, 11, 11}));

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier); // 上机
        QCOMPARE(selector()->currentText(), u"12"_s);
        QCOMPARE(desk->table.row(11).state, u"计时"_s);
        QCOMPARE(desk->table.idleCount(), 19);
        QVERIFY(desk->messages.shown().isEmpty());
    }

    // The list follows the selector as the selector follows the list: the arrows there
    // choose the machine that every command acts on, the list showing it.
    void theListFollowsTheSelector()
    {
        openReady();
        startSession(3, true); // 2 hours left
        QVERIFY(test::focusIn(window(), *selector()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(selector()->currentText(), u"06"_s);
        QCOMPARE(list()->currentIndex().row(), 5);
        QCOMPARE(list()->selectionModel()->selectedRows().constFirst().row(), 5);
        desk->messages.answerNext(MessageAnswer::Ok);
        desk->menuItem(u"剩余"_s)->trigger(); // the row last chosen
        QCOMPARE(desk->messages.texts(), QStringList{u"该机器没有剩余时间！"_s});
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier); // 上机
        QCOMPARE(desk->table.row(5).state, u"限时"_s);
        QCOMPARE(desk->table.idleCount(), 18);
    }

    // The window opens with the focus on the list, on its first row, which the selector
    // names: the first command acts on the machine on screen.
    void theWindowOpensOnTheList()
    {
        openReady();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list()));
        QCOMPARE(list()->currentIndex().row(), 0);
        QCOMPARE(list()->selectionModel()->selectedRows().constFirst().row(), 0);
        QCOMPARE(selector()->currentText(), u"01"_s);
        QTest::keyClick(list(), Qt::Key_Z, Qt::ControlModifier); // 上机
        QVERIFY(desk->messages.shown().isEmpty());
        QCOMPARE(desk->table.row(0).state, u"计时"_s);
        QCOMPARE(desk->table.idleCount(), 19);
    }

    // Whatever closes a dialog or a message box, the focus comes back to the list the
    // command was given from, with no window manager's help.
    void theFocusComesBackToTheList_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* name :
             {"换机 to a busy machine", "换机 of an idle machine", "打印 from the preview", "剩余",
              "确认下机？ answered No", "下机", "换机", "转换计费方式", "增加时间", "修改/查看",
              "打印记录", "设置", "账本", "历史帐目", "添加新用户", "删除用户", "修改用户口令",
              "登录", "关于"})
            QTest::newRow(name) << QString::fromUtf8(name);
    }
    void theFocusComesBackToTheList()
    {
        QFETCH(QString, name);
        preview = std::make_unique<QtPrintEngine>(printed);
        desk->printEngine = preview.get();
        openReady();
        QVERIFY(desk->stores.openHistory(dir->filePath(History::fileName()), test::DeskPassPhrase));
        startSession(2);
        startSession(4, true); // the session commands' row
        desk->messages.clear();
        desk->messages.opensBoxes = true;
        QVERIFY(test::focusIn(window(), *list()));

        if (name == u"换机 to a busy machine") {
            ModalStep switchMachine([this](QDialog& dialog) {
                QTRY_VERIFY(dialog.isActiveWindow());
                QTest::keyClicks(control<QLineEdit>(dialog, u"换到编辑框"_s), u"03"_s);
                desk->messages.answerNext(MessageAnswer::Ok); // 非空余机器！
                control<QAbstractButton>(dialog, u"确定按钮"_s)->click();
            });
            control<QAbstractButton>(window(), u"换机按钮"_s)->click();
            QVERIFY(switchMachine.ran());
            QVERIFY(!switchMachine.leftOpen());
            QCOMPARE(desk->messages.texts(), QStringList{u"非空余机器！"_s});
        } else if (name == u"换机 of an idle machine") {
            pressOnList({u"Up"_s});
            desk->messages.answerNext(MessageAnswer::Ok);
            control<QAbstractButton>(window(), u"换机按钮"_s)->click();
            QCOMPARE(desk->messages.texts(), QStringList{u"机器没有计时！"_s});
        } else if (name == u"打印 from the preview") {
            ModalStep printDialog([](QDialog& dialog) {
                QTRY_VERIFY(dialog.isActiveWindow());
                ModalStep pages([](QDialog& shown) {
                    QTRY_VERIFY(shown.isActiveWindow());
                    QTest::keyClick(control<QPushButton>(shown, u"打印按钮"_s), Qt::Key_Space);
                });
                QTest::keyClick(control<QPushButton>(dialog, u"预览打印按钮"_s), Qt::Key_Space);
                QVERIFY(pages.ran());
                QVERIFY(!pages.leftOpen());
            });
            desk->menuItem(u"&P.打印记录"_s)->trigger();
            QVERIFY(printDialog.ran());
            QVERIFY(!printDialog.leftOpen());
            QCOMPARE(printed.painted, QList<bool>{true});
        } else if (name == u"剩余") {
            desk->messages.answerNext(MessageAnswer::Ok);
            desk->menuItem(u"剩余"_s)->trigger();
            QCOMPARE(desk->messages.texts(), QStringList{u"该机器还剩：120分钟"_s});
        } else if (name == u"确认下机？ answered No") {
            desk->messages.answerNext(MessageAnswer::No);
            desk->menuItem(u"下机"_s)->trigger();
            QCOMPARE(desk->messages.texts(), QStringList{u"确认下机？"_s});
        } else {
            desk->messages.opensBoxes = false; // the windows' own tests answer their boxes
            onWindow(name, [](QWidget& shown) {
                QTRY_VERIFY(shown.isActiveWindow());
                qobject_cast<QDialog*>(&shown)->reject();
            });
        }
        QTRY_VERIFY(window().isActiveWindow());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list()));
    }

    // F1 opens the help, shown beside its menu item; Ctrl+P the printout of the table; in
    // "机器号：" Ctrl+A selects the text, as in the other boxes, and checks out nobody.
    void keysPeopleExpect_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("F1") << u"F1"_s;
        QTest::newRow("Ctrl+P") << u"Ctrl+P"_s;
        QTest::newRow("Ctrl+A in 机器号：") << u"Ctrl+A"_s;
    }
    void keysPeopleExpect()
    {
        QFETCH(QString, key);
        QVERIFY(QDir(dir->path()).mkpath(u"help"_s));
        QVERIFY(dir->writeFile(u"help/index.htm"_s, QByteArrayLiteral("<html></html>")));
        openReady();
        startSession(4); // Ctrl+A on the list checks it out
        QVERIFY(test::focusIn(window(), *list()));
        if (key == u"F1") {
            QCOMPARE(desk->menuItem(u"&H.帮助"_s)->shortcut(), QKeySequence(Qt::Key_F1));
            QTest::keyClick(list(), Qt::Key_F1);
            QCOMPARE(desk->opener.opened, QStringList{dir->filePath(u"help/index.htm"_s)});
        } else if (key == u"Ctrl+P") {
            QString title;
            ModalStep print([&title](QDialog& dialog) {
                title = dialog.windowTitle();
                dialog.reject();
            });
            QTest::keyClick(list(), Qt::Key_P, Qt::ControlModifier);
            QVERIFY(print.ran());
            QCOMPARE(title, u"打印记录"_s);
        } else {
            QVERIFY(test::focusIn(window(), *selector()));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
            QVERIFY(desk->messages.shown().isEmpty());
            QCOMPARE(desk->table.row(4).state, u"计时"_s);
            QVERIFY(selector()->lineEdit() != nullptr);
            QCOMPARE(selector()->lineEdit()->selectedText(), u"05"_s);
        }
        QVERIFY(desk->messages.shown().isEmpty());
    }

    // Ctrl+PgDown and Ctrl+Tab turn to the next page, Ctrl+PgUp to the one before, going
    // round, from whichever control has the focus.
    void pageKeysTurnThePages_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QKeySequence>("key");
        QTest::addColumn<int>("page");
        const QKeySequence pageDown(Qt::CTRL | Qt::Key_PageDown);
        const QKeySequence pageUp(Qt::CTRL | Qt::Key_PageUp);
        const QKeySequence tab(Qt::CTRL | Qt::Key_Tab);
        QTest::newRow("设置, name, Ctrl+PgDown")
            << u"设置"_s << u"网吧名称编辑框"_s << pageDown << 1;
        QTest::newRow("设置, name, Ctrl+Tab") << u"设置"_s << u"网吧名称编辑框"_s << tab << 1;
        QTest::newRow("设置, name, Ctrl+PgUp") << u"设置"_s << u"网吧名称编辑框"_s << pageUp << 4;
        QTest::newRow("设置, OK, Ctrl+PgDown") << u"设置"_s << u"设置按钮"_s << pageDown << 1;
        QTest::newRow("历史帐目, date, Ctrl+PgDown")
            << u"历史帐目"_s << u"从日期框"_s << pageDown << 1;
        QTest::newRow("历史帐目, date, Ctrl+Tab") << u"历史帐目"_s << u"从日期框"_s << tab << 1;
        // The branches' page is there only for a head office that shows every branch.
        QTest::newRow("历史帐目, date, Ctrl+PgUp") << u"历史帐目"_s << u"从日期框"_s << pageUp << 4;
        QTest::newRow("历史帐目, list, Ctrl+PgDown")
            << u"历史帐目"_s << u"交班记录列表"_s << pageDown << 1;
        QTest::newRow("历史帐目, list, Ctrl+Tab") << u"历史帐目"_s << u"交班记录列表"_s << tab << 1;
    }
    void pageKeysTurnThePages()
    {
        QFETCH(QString, name);
        QFETCH(QString, field);
        QFETCH(QKeySequence, key);
        QFETCH(int, page);
        openReady();
        QVERIFY(desk->stores.openHistory(dir->filePath(History::fileName()), test::DeskPassPhrase));
        int shown = -1;
        QString dates;
        onWindow(name, [&](QWidget& dialog) {
            auto* tabs =
                control<QTabWidget>(dialog, name == u"设置" ? u"选择夹1"_s : u"报表标签页"_s);
            auto* focused = control<QWidget>(dialog, field);
            QVERIFY(test::focusIn(dialog, *focused));
            const auto* date = qobject_cast<QDateEdit*>(focused);
            const QDate before = date != nullptr ? date->date() : QDate();
            QTest::keySequence(QApplication::focusWidget(), key);
            shown = tabs->currentIndex();
            if (date != nullptr && date->date() != before)
                dates = u"the date moved"_s;
            qobject_cast<QDialog*>(&dialog)->reject();
        });
        QCOMPARE(shown, page);
        QCOMPARE(dates, QString());
    }

    // The selector follows the keys: "上机" starts the row arrowed to, not the row clicked.
    void arrowToAnIdleRowThenStart()
    {
        openReady();
        startSession(0);
        pressOnList({u"Down"_s, u"Down"_s});
        desk->menuItem(u"上机"_s)->trigger();
        QVERIFY(desk->messages.shown().isEmpty());
        QCOMPARE(desk->table.row(2).state, u"计时"_s);
        QCOMPARE(desk->table.row(1).state, u"未知"_s);
        QCOMPARE(desk->table.idleCount(), 18);
    }

    // "下机" checks out the row arrowed to, and "续费" tops up the row arrowed to.
    void arrowToARunningRowThenEnd()
    {
        openReady();
        startSession(4);
        startSession(6, true);
        clickRow(0);
        pressOnList({u"Down"_s, u"Down"_s, u"Down"_s, u"Down"_s});
        QString checkedOut;
        ModalStep checkout([&checkedOut](QDialog& dialog) {
            checkedOut = heard(control<QLabel>(dialog, u"上机时间值"_s));
            control<QAbstractButton>(dialog, u"确认下机按钮"_s)->click();
        });
        desk->messages.answerNext(MessageAnswer::Yes); // 确认下机？
        desk->menuItem(u"下机"_s)->trigger();
        QVERIFY(checkout.ran());
        QCOMPARE(checkedOut, u"上机时间：09:05"_s);
        QCOMPARE(desk->table.row(4).state, u"未知"_s);
        QCOMPARE(desk->table.row(6).state, u"限时"_s);

        pressOnList({u"End"_s, u"Up"_s, u"Up"_s, u"Up"_s, u"Up"_s, u"Up"_s, u"Up"_s, u"Up"_s,
                     u"Up"_s, u"Up"_s, u"Up"_s, u"Up"_s, u"Up"_s, u"Up"_s});
        QCOMPARE(list()->currentIndex().row(), 6);
        ModalStep topUp([](QDialog& dialog) { dialog.reject(); });
        desk->menuItem(u"续费"_s)->trigger();
        QVERIFY(topUp.ran());
        QVERIFY(desk->messages.shown().size() == 1); // 确认下机？ alone
    }

    // The toolbar's buttons are Tab stops: "换机", which has no menu item, is pressed with
    // Space.
    void theToolbarIsWorkedFromTheKeyboard()
    {
        openReady();
        startSession(3);
        QVERIFY(test::focusIn(window(), *control<QAbstractButton>(window(), u"下机按钮"_s)));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(test::controlName(QApplication::focusWidget()), u"换机按钮"_s);
        QString title;
        ModalStep switchMachine([&title](QDialog& dialog) {
            title = dialog.windowTitle();
            dialog.reject();
        });
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(switchMachine.ran());
        QCOMPARE(title, u"换机"_s);
    }

    // Tab visits every control of each window once, in reading order, and comes back to
    // the first; Shift+Tab goes the same way back.
    void tabWalksEveryWindow_data()
    {
        QTest::addColumn<QStringList>("order");
        QTest::newRow("主窗口") << QStringList{
            u"下机按钮"_s,   u"换机按钮"_s,   u"续费按钮"_s,   u"更改计费按钮"_s, u"限时单选框"_s,
            u"机器列表框"_s, u"押金编辑框"_s, u"限时编辑框"_s, u"按钮1"_s,        u"超级列表框"_s};
        QTest::newRow("账本") << QStringList{u"RecordList"_s, u"HourlySummaryList"_s, u"导出按钮"_s,
                                             u"收帐按钮"_s, u"关闭按钮"_s};
        QTest::newRow("历史帐目") << QStringList{
            u"从日期框"_s,     u"到日期框"_s, u"按日单选框"_s, u"报表标签页"_s,
            u"交班记录列表"_s, u"导出按钮"_s, u"打印按钮"_s,   u"关闭按钮"_s};
        QTest::newRow("打印记录") << QStringList{u"横向单选框"_s, u"预览打印按钮"_s, u"取消按钮"_s};
        QTest::newRow("打印预览") << QStringList{u"打印按钮"_s, u"横向按钮"_s, u"放大按钮"_s,
                                                 u"缩小按钮"_s, u"关闭按钮"_s, u"预览页面"_s};
        QTest::newRow("设置 基本") << QStringList{
            u"选择夹1"_s, u"网吧名称编辑框"_s, u"修改选择框"_s, u"设置按钮"_s, u"设置取消按钮"_s};
        QTest::newRow("设置 费率")
            << QStringList{u"选择夹1"_s,    u"最小单位编辑框"_s, u"最小金额编辑框"_s, u"单选框1"_s,
                           u"提醒编辑框"_s, u"设置按钮"_s,       u"设置取消按钮"_s};
        QTest::newRow("设置 皮肤") << QStringList{u"选择夹1"_s, u"编辑框1"_s, u"按钮1"_s,
                                                  u"设置按钮"_s, u"设置取消按钮"_s};
        QTest::newRow("设置 总店")
            << QStringList{u"选择夹1"_s,      u"分店编辑框"_s, u"连接编辑框"_s,
                           u"测试连接按钮"_s, u"设置按钮"_s,   u"设置取消按钮"_s};
        QTest::newRow("设置 数据")
            << QStringList{u"选择夹1"_s, u"显示口令按钮"_s, u"设置按钮"_s, u"设置取消按钮"_s};
        QTest::newRow("添加新用户")
            << QStringList{u"用户编辑框"_s, u"口令编辑框"_s, u"复核口令编辑框"_s,
                           u"分类组合框"_s, u"确定按钮"_s,   u"取消按钮"_s};
        QTest::newRow("删除用户") << QStringList{u"用户组合框"_s, u"删除按钮"_s, u"取消按钮"_s};
        QTest::newRow("修改用户口令")
            << QStringList{u"原口令编辑框"_s, u"确定按钮"_s, u"取消按钮"_s};
        QTest::newRow("登录") << QStringList{u"用户组合框"_s, u"口令编辑框"_s, u"登录按钮"_s,
                                             u"取消按钮"_s};
        QTest::newRow("下机") << QStringList{u"实收编辑框"_s, u"按用时收费单选框"_s,
                                             u"确认下机按钮"_s, u"取消按钮"_s};
        QTest::newRow("换机") << QStringList{u"换到编辑框"_s, u"确定按钮"_s, u"取消按钮"_s};
        QTest::newRow("转换计费方式") << QStringList{u"计时单选框"_s, u"更改按钮"_s, u"取消按钮"_s};
        QTest::newRow("增加时间") << QStringList{u"金额编辑框"_s, u"小时编辑框"_s, u"确定按钮"_s};
        QTest::newRow("修改/查看") << QStringList{u"备注编辑框"_s, u"确定按钮"_s};
        QTest::newRow("关于") << QStringList{u"关于关闭按钮"_s};
    }
    void tabWalksEveryWindow()
    {
        QFETCH(QStringList, order);
        const QString name = QString::fromUtf8(QTest::currentDataTag());
        openReady();
        if (!desk->stores.history().isOpen())
            QVERIFY(
                desk->stores.openHistory(dir->filePath(History::fileName()), test::DeskPassPhrase));
        startSession(4, true); // the session commands' row
        desk->messages.clear();

        QStringList forth;
        QStringList back;
        QSet<QString> stops;
        bool focused = false;
        onWindow(name, [&](QWidget& shown) {
            stops = test::tabStops(shown);
            QWidget* first = nullptr;
            for (QWidget* widget : shown.findChildren<QWidget*>()) {
                if (test::controlName(widget) == order.constFirst() &&
                    (widget->focusPolicy() & Qt::TabFocus) && widget->isVisible())
                    first = widget;
            }
            QVERIFY(first != nullptr);
            focused = test::focusIn(shown, *first);
            forth = test::tabWalk();
            back = test::tabWalk(true);
            if (&shown != &window())
                qobject_cast<QDialog*>(&shown)->reject();
        });
        QVERIFY(focused);
        QStringList expectedBack = order.mid(1);
        std::reverse(expectedBack.begin(), expectedBack.end());
        QCOMPARE(forth, order.mid(1) << order.constFirst());
        QCOMPARE(back, expectedBack << order.constFirst());
        QCOMPARE(stops, QSet<QString>(order.cbegin(), order.cend()));
    }

    // Tab stops once in a group of radio buttons, on the checked one, so that Space there
    // changes nothing; the arrows move the check, and Tab then leaves the group.
    void tabLandsOnTheCheckedRadioButton()
    {
        writeSettings(u"2"_s);
        openReady();
        ModalStep settings([](QDialog& dialog) {
            QTabBar* tabs = control<QTabWidget>(dialog, u"选择夹1"_s)->tabBar();
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
            const auto radio = [&dialog](const QString& name) {
                return control<QRadioButton>(dialog, name);
            };
            QVERIFY(test::focusIn(dialog, *control<QLineEdit>(dialog, u"最小金额编辑框"_s)));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), radio(u"单选框2"_s));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            QVERIFY(radio(u"单选框2"_s)->isChecked());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            QCOMPARE(QApplication::focusWidget(), radio(u"单选框3"_s));
            QVERIFY(radio(u"单选框3"_s)->isChecked());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(test::controlName(QApplication::focusWidget()), u"提醒编辑框"_s);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
            QCOMPARE(QApplication::focusWidget(), radio(u"单选框3"_s));
            dialog.reject();
        });
        desk->menuItem(u"&O.设置"_s)->trigger();
        QVERIFY(settings.ran());
        QCOMPARE(desk->settings.ReadSetting(u"费率"_s, u"类型"_s), u"2"_s);

        auto* limited = control<QRadioButton>(window(), u"限时单选框"_s);
        limited->click();
        QVERIFY(test::focusIn(window(), *selector()));
        QTest::keyClick(selector(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), limited);
    }

    // A value shown beside its caption is heard with it, and follows the value.
    void valuesAreHeardWithTheirCaptions()
    {
        openReady();
        startSession(2, true); // 2 hours against 10 yuan, at 09:05
        desk->clock.advanceSeconds(3600);
        window().runTimingTick();
        QVERIFY(heard(control<QLabel>(window(), u"面板1"_s)).startsWith(u"当前时间：2004"_s));
        QCOMPARE(labelOf(selector()), u"机器号："_s);
        QCOMPARE(labelOf(control<QComboBox>(window(), u"押金编辑框"_s)), u"押金："_s);
        QCOMPARE(labelOf(control<QComboBox>(window(), u"限时编辑框"_s)), u"限时："_s);

        QStringList names;
        ModalStep checkout([&names](QDialog& dialog) {
            const QStringList values{u"上机时间值"_s, u"用时值"_s, u"金额值"_s,
                                     u"押金值"_s,     u"找零值"_s, u"备注标签"_s};
            for (const QString& value : values)
                names.append(heard(control<QLabel>(dialog, value)));
            auto* received = control<QLineEdit>(dialog, u"实收编辑框"_s);
            QCOMPARE(labelOf(received), u"实收："_s);
            QTest::keyClick(received, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(received, u"5"_s);
            names.append(heard(control<QLabel>(dialog, u"找零值"_s)));
            dialog.reject();
        });
        desk->messages.answerNext(MessageAnswer::Yes); // 确认下机？
        desk->menuItem(u"下机"_s)->trigger();
        QVERIFY(checkout.ran());
        QCOMPARE(names, (QStringList{u"上机时间：09:05"_s, u"用时：1:00"_s, u"金额：2"_s,
                                     u"押金：10"_s, u"找零：10"_s, u"备注："_s, u"找零：13"_s}));

        // The settings' charge per hour, with its unit, as the tariff is typed.
        names.clear();
        ModalStep settings([&names](QDialog& dialog) {
            QTabBar* tabs = control<QTabWidget>(dialog, u"选择夹1"_s)->tabBar();
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
            names.append(heard(control<QLabel>(dialog, u"设置计费标签"_s)));
            auto* price = control<QLineEdit>(dialog, u"最小金额编辑框"_s);
            QTest::keyClick(price, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(price, u"3.5"_s);
            names.append(heard(control<QLabel>(dialog, u"设置计费标签"_s)));
            dialog.reject();
        });
        desk->menuItem(u"&O.设置"_s)->trigger();
        QVERIFY(settings.ran());
        QCOMPARE(names, (QStringList{u"每小时计费：2元"_s, u"每小时计费：3.5元"_s}));
    }
};

#ifdef QUORVEL_WINDOW_MANAGER
// The same tests on an X display of their own, under a window manager that gives no window
// the focus back by itself: the program's windows must do it.
int main(int argc, char** argv)
{
    const test::WindowManagerDisplay display;
    if (!display.isRunning()) {
        std::fprintf(stderr, "%s\n", qPrintable(display.error()));
        return 1;
    }
    display.usedByQt();
    QApplication app(argc, argv);
    QApplication::setAttribute(Qt::AA_Use96Dpi, true);
    TestKeyboard test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#else
QTEST_MAIN(TestKeyboard)
#endif
#include "tst_keyboard.moc"
