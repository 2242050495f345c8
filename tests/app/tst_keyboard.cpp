#include "Desk.h"
#include "KeyboardWalk.h"
#include "ModalStep.h"
#include "Patience.h"
#include "RecordingPrintOutput.h"
#include "ScriptedMessages.h"
#include "TestProgramDir.h"
#include "Typing.h"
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
        QCOMPARE(selector()->currentText(), MachineNumberText(row + 1));
        QCOMPARE(QApplication::focusWidget(), list());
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

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
