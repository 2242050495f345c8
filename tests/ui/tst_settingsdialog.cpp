#include "DatabaseQuestions.h"
#include "DecliningServer.h"
#include "Desk.h"
#include "FullDisk.h"
#include "ModalStep.h"
#include "Patience.h"
#include "PgServer.h"
#include "RecordingPrintEngine.h"
#include "ScopedEnvironment.h"
#include "ScriptedFileDialogs.h"
#include "ScriptedMessages.h"
#include "StallingProxy.h"
#include "TestDoubles.h"
#include "TestKeyLimits.h"
#include "TestProgramDir.h"
#include "Typing.h"
#include "WithoutWriteAccess.h"
#include "app/CounterServices.h"
#include "app/MainWindow.h"
#include "headoffice/HeadOfficeProbe.h"
#include "headoffice/HeadOfficeSchema.h"
#include "headoffice/HeadOfficeSettings.h"
#include "platform/Gbk.h"
#include "sessions/MachineTableModel.h"
#include "storage/RecordDatabases.h"
#include "storage/RecordStores.h"
#include "storage/SettingsFile.h"
#include "storage/UserFile.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <functional>
#include <memory>
#include <optional>

using namespace quorvel;
using namespace Qt::StringLiterals;

using test::control;
using test::describe;
using test::describeAll;
using test::Desk;
using test::ModalStep;

namespace {

const QDate Day(2004, 3, 7);
const QString AnyDigest = u"21232f297a57a5a743894a0e4a801fc3"_s;
const QString Title = u"Quorvel网吧计时 V2.02  "_s;

QByteArray gbk(const QString& text)
{
    return Gbk::encode(text).value();
}

// "mine.ini" as a café writes it, with the charge mode left out when `mode` is empty.
QByteArray settingsText(const QString& mode, const QString& price = u"1"_s,
                        const QString& minutes = u"60"_s)
{
    QString text =
        u"[基本]\r\n名称=星光网吧\r\n机器=20\r\n[费率]\r\n最小费率=%1\r\n最小时间=%2\r\n"_s.arg(
            price, minutes);
    if (!mode.isEmpty())
        text += u"类型="_s + mode + u"\r\n"_s;
    text += u"[皮肤]\r\n名称=/皮肤/蓝色.skn\r\n"_s;
    return gbk(text);
}

// "mine.ini" with the warning's minutes stored in "费率", or without that key when
// `warning` is null.
QByteArray warningSettings(const QString& warning)
{
    QString text = u"[基本]\r\n名称=星光网吧\r\n机器=20\r\n[费率]\r\n最小费率=1\r\n"
                   u"最小时间=60\r\n类型=1\r\n"_s;
    if (!warning.isNull())
        text += u"提醒="_s + warning + u"\r\n"_s;
    return gbk(text + u"[皮肤]\r\n名称=/皮肤/蓝色.skn\r\n"_s);
}

QString error(const QString& text)
{
    return describe(MessageIcon::Information, u"错误"_s, text);
}

// Clears a box and types into it, as an operator does.
void retype(QLineEdit* box, const QString& text)
{
    QTest::mouseClick(box, Qt::LeftButton);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Delete);
    test::typeKeys(box, text);
}

// Shows a page by clicking its tab.
void showPage(QDialog& dialog, int index)
{
    auto* tabs = control<QTabWidget>(dialog, u"选择夹1"_s);
    QTabBar* bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    QCOMPARE(tabs->currentIndex(), index);
}

QLineEdit* box(QDialog& dialog, const QString& name)
{
    return control<QLineEdit>(dialog, name);
}

void clickButton(QDialog& dialog, const QString& name)
{
    QTest::mouseClick(control<QPushButton>(dialog, name), Qt::LeftButton);
}

// A new machine count: tick "修改" and type it.
void typeMachineCount(QDialog& dialog, const QString& count)
{
    showPage(dialog, 0);
    QTest::mouseClick(control<QCheckBox>(dialog, u"修改选择框"_s), Qt::LeftButton);
    retype(box(dialog, u"机器数量编辑框"_s), count);
}

} // namespace

class TestSettingsDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestProgramDir> dir;
    std::unique_ptr<Desk> desk;

    MainWindow& window() { return *desk->window; }

    QAction* menuItem(const QString& caption) { return desk->menuItem(caption); }

    // The window over a directory holding `settings`, shown, with 老板 (who administers)
    // logged in and what the start-up said forgotten.
    void openReady(const QByteArray& settings = settingsText(u"1"_s))
    {
        QVERIFY(dir->writeFile(u"mine.ini"_s, settings));
        QVERIFY(QDir(dir->path()).mkpath(u"Skins"_s));
        QVERIFY(dir->writeFile(u"Skins/mxskin21.skn"_s, QByteArrayLiteral("skin")));
        QVERIFY(dir->writeFile(u"Skins/夜色.skn"_s, "/* quorvel-skin background: #203040 */\n"
                                                    "QDialog { background-color: #203040; }\n"));
        desk->open();
        QVERIFY(desk->userFile.SeedDefaultAccounts({u"老板"_s, u"小王"_s}, {AnyDigest, AnyDigest},
                                                   {u"管理员"_s, u"网管"_s},
                                                   {u"管理员"_s, u"网管"_s}, {u"真"_s, u"假"_s}));
        desk->CurrentOperator = u"老板"_s;
        desk->window->show();
        QVERIFY(QTest::qWaitForWindowExposed(desk->window.get()));
        desk->messages.clear();
    }

    void startSession(int row, bool limited = false, const QString& hours = {},
                      const QString& deposit = {})
    {
        auto* list = control<QTableView>(window(), u"超级列表框"_s);
        const QRect cell = list->visualRect(desk->table.index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        control<QRadioButton>(window(), limited ? u"限时单选框"_s : u"计时单选框"_s)->click();
        test::typeIntoDropDown(control<QComboBox>(window(), u"限时编辑框"_s), hours);
        test::typeIntoDropDown(control<QComboBox>(window(), u"押金编辑框"_s), deposit);
        control<QPushButton>(window(), u"按钮1"_s)->click();
        QVERIFY(desk->table.row(row).state != u"未知");
    }

    void tickAt(const QTime& time)
    {
        desk->clock.set(QDateTime(Day, time));
        window().runTimingTick();
    }

    // Opens "设置" from its menu item and runs `step` in it; true when it opened.
    bool inSettings(const std::function<void(QDialog&)>& step)
    {
        ModalStep modal(step);
        menuItem(u"&O.设置"_s)->trigger();
        return modal.ran();
    }

    [[nodiscard]] QByteArray settingsBytes() const { return dir->readFile(u"mine.ini"_s); }

private slots:
    void init()
    {
        dir = std::make_unique<test::TestProgramDir>();
        QVERIFY(dir->isValid());
        desk = std::make_unique<Desk>(dir->path());
    }

    void cleanup()
    {
        desk.reset();
        test::verifyNoWindowLeftOpen();
    }

    // Every control where it was designed, with its caption; the edit boxes are announced
    // by their captions.
    void theDialogAsDesigned()
    {
        openReady();
        QVERIFY(inSettings([](QDialog& dialog) {
            QCOMPARE(dialog.windowTitle(), u"设置"_s);
            QVERIFY(dialog.isModal());
            QCOMPARE(dialog.size(), QSize(420, 308));
            auto* tabs = control<QTabWidget>(dialog, u"选择夹1"_s);
            QCOMPARE(tabs->geometry(), QRect(15, 23, 384, 192));
            QCOMPARE(tabs->count(), 5);
            QCOMPARE((QStringList{tabs->tabText(0), tabs->tabText(1), tabs->tabText(2),
                                  tabs->tabText(3), tabs->tabText(4)}),
                     (QStringList{u"基本"_s, u"费率"_s, u"皮肤"_s, u"总店"_s, u"数据"_s}));
            QCOMPARE(control<QPushButton>(dialog, u"设置按钮"_s)->geometry(),
                     QRect(208, 224, 80, 32));
            QCOMPARE(control<QPushButton>(dialog, u"设置取消按钮"_s)->geometry(),
                     QRect(304, 224, 88, 32));

            struct Designed
            {
                QString name;
                QString text; // empty: not compared
                QRect geometry;
            };
            const QList<Designed> designed{
                {u"标签1"_s, u"网吧名称："_s, {20, 40, 64, 24}},
                {u"网吧名称编辑框"_s, {}, {112, 40, 200, 24}},
                {u"标签2"_s, u"机器数量："_s, {20, 79, 64, 24}},
                {u"机器数量编辑框"_s, {}, {112, 79, 88, 24}},
                {u"标签3"_s, u"台"_s, {211, 79, 23, 24}},
                {u"修改选择框"_s, u"修改"_s, {250, 79, 64, 24}},
                {u"标签11"_s, u"注：修改机器数量会清空数据库！"_s, {20, 118, 208, 24}},
                {u"标签4"_s, u"最小计时单位："_s, {20, 27, 88, 24}},
                {u"最小单位编辑框"_s, {}, {129, 25, 112, 24}},
                {u"标签6"_s, u"分钟"_s, {260, 23, 56, 24}},
                {u"标签5"_s, u"最小单位金额："_s, {20, 56, 88, 24}},
                {u"最小金额编辑框"_s, {}, {129, 55, 112, 24}},
                {u"标签7"_s, u"元"_s, {260, 55, 56, 24}},
                {u"标签8"_s, u"每小时计费："_s, {20, 86, 88, 24}},
                {u"设置计费标签"_s, {}, {129, 85, 112, 24}},
                {u"标签10"_s, u"元"_s, {260, 84, 56, 24}},
                {u"单选框1"_s, u"计费1(按实际收费)"_s, {20, 114, 133, 24}},
                {u"单选框2"_s, u"计费2（超过1分钟收费）"_s, {153, 114, 160, 24}},
                {u"单选框3"_s, u"计费3（四舍五入收费）"_s, {19, 144, 262, 16}},
                {u"标签9"_s, u"注：费率设置自本次设置完毕生效。"_s, {20, 159, 228, 24}},
                {u"标签12"_s, u"背景："_s, {20, 40, 48, 24}},
                {u"编辑框1"_s, {}, {73, 41, 240, 24}},
                {u"按钮1"_s, u"…"_s, {329, 44, 32, 16}},
                {u"标签15"_s, u"分店："_s, {20, 40, 64, 24}},
                {u"分店编辑框"_s, {}, {84, 40, 200, 24}},
                {u"标签16"_s, u"连接："_s, {20, 79, 64, 24}},
                {u"连接编辑框"_s, {}, {84, 79, 280, 24}},
                {u"测试连接按钮"_s, u"测试连接"_s, {84, 118, 88, 24}},
                {u"标签17"_s,
                 u"注：两项都不填，本店单独营业，不向总店发送数据。"_s,
                 {20, 153, 344, 24}},
                {u"标签18"_s,
                 u"没有数据口令，数据文件夹的备份就无法打开：请显示它，抄下来，与备份分开保管。"_s,
                 {20, 40, 344, 48}},
                {u"显示口令按钮"_s, u"显示数据口令"_s, {20, 100, 120, 24}},
            };
            for (int page = 0; page < tabs->count(); ++page) {
                showPage(dialog, page);
                for (const Designed& item : designed) {
                    auto* widget = control<QWidget>(dialog, item.name);
                    if (!widget->isVisible())
                        continue; // on another page
                    QCOMPARE(QRect(widget->mapTo(tabs, QPoint(0, 0)), widget->size()),
                             item.geometry);
                    if (item.text.isEmpty())
                        continue;
                    if (auto* label = qobject_cast<QLabel*>(widget))
                        QCOMPARE(label->text(), item.text);
                    else
                        QCOMPARE(qobject_cast<QAbstractButton*>(widget)->text(), item.text);
                }
            }
            QVERIFY(box(dialog, u"编辑框1"_s)->isReadOnly());

            const QList<std::pair<QString, QString>> captions{
                {u"网吧名称编辑框"_s, u"网吧名称："_s},
                {u"机器数量编辑框"_s, u"机器数量："_s},
                {u"最小单位编辑框"_s, u"最小计时单位："_s},
                {u"最小金额编辑框"_s, u"最小单位金额："_s},
                {u"编辑框1"_s, u"背景："_s},
                {u"分店编辑框"_s, u"分店："_s},
                {u"连接编辑框"_s, u"连接："_s}};
            for (const auto& [name, caption] : captions) {
                QAccessibleInterface* announced =
                    QAccessible::queryAccessibleInterface(box(dialog, name));
                QVERIFY(announced != nullptr);
                QCOMPARE(announced->text(QAccessible::Name), caption);
            }
            clickButton(dialog, u"设置取消按钮"_s);
        }));
    }

    // "到时提醒：" on the page "费率": a whole number of minutes from 0 to 60 beside "分钟",
    // announced by its caption, on the row of the third charge mode without touching its
    // caption or the note below.
    void theWarningRowAsDesigned()
    {
        openReady();
        QVERIFY(inSettings([](QDialog& dialog) {
            showPage(dialog, 1);
            auto* tabs = control<QTabWidget>(dialog, u"选择夹1"_s);
            const auto place = [tabs](QWidget* widget) {
                return QRect(widget->mapTo(tabs, QPoint(0, 0)), widget->size());
            };
            auto* caption = control<QLabel>(dialog, u"标签13"_s);
            auto* minutes = control<QSpinBox>(dialog, u"提醒编辑框"_s);
            auto* unit = control<QLabel>(dialog, u"标签14"_s);
            QCOMPARE(caption->text(), u"到时提醒："_s);
            QCOMPARE(unit->text(), u"分钟"_s);
            QCOMPARE(place(caption), QRect(190, 140, 64, 20));
            QCOMPARE(place(minutes), QRect(260, 140, 52, 20));
            QCOMPARE(place(unit), QRect(318, 140, 40, 20));
            QCOMPARE(minutes->minimum(), 0);
            QCOMPARE(minutes->maximum(), 60);
            QCOMPARE(minutes->value(), 5); // no key in the file
            QVERIFY(minutes->isVisible());
            QCOMPARE(QAccessible::queryAccessibleInterface(minutes)->text(QAccessible::Name),
                     u"到时提醒："_s);

            const QRect page(tabs->currentWidget()->mapTo(tabs, QPoint(0, 0)),
                             tabs->currentWidget()->size());
            QVERIFY(page.contains(place(caption).united(place(unit))));
            auto* mode = control<QRadioButton>(dialog, u"单选框3"_s);
            const int modeEnd = place(mode).left() + mode->sizeHint().width();
            const int captionStart =
                place(caption).right() - caption->fontMetrics().horizontalAdvance(caption->text());
            QVERIFY2(modeEnd < captionStart, qPrintable(u"%1 %2"_s.arg(modeEnd).arg(captionStart)));
            auto* note = control<QLabel>(dialog, u"标签9"_s);
            const int noteTop = place(note).center().y() - note->fontMetrics().height() / 2;
            QVERIFY2(place(minutes).bottom() < noteTop,
                     qPrintable(u"%1 %2"_s.arg(place(minutes).bottom()).arg(noteTop)));
            clickButton(dialog, u"设置取消按钮"_s);
        }));
    }

    // The warning's minutes, typed or stepped with the keys, reach "mine.ini" in GBK with
    // the rest, go into the café's log when they change and into the running program at
    // once. A missing key shows 5 and stays missing while the box keeps it.
    void theWarningMinutesAreSaved_data()
    {
        QTest::addColumn<QString>("stored"); // null: no key
        QTest::addColumn<int>("shown");
        QTest::addColumn<QString>("keys");  // typed over the box's text; "↓" the arrow key
        QTest::addColumn<QString>("saved"); // null: no key
        QTest::addColumn<QString>("logged");
        QTest::newRow("typed where there was none")
            << QString() << 5 << u"3"_s << u"3"_s << u"费率/提醒： → 3"_s;
        QTest::newRow("two steps down")
            << u"10"_s << 10 << u"↓↓"_s << u"8"_s << u"费率/提醒：10 → 8"_s;
        QTest::newRow("turned off") << u"10"_s << 10 << u"0"_s << u"0"_s << u"费率/提醒：10 → 0"_s;
        QTest::newRow("75 is beyond the box: its 7 stays")
            << QString() << 5 << u"75"_s << u"7"_s << u"费率/提醒： → 7"_s;
        QTest::newRow("letters are not taken")
            << QString() << 5 << u"ab"_s << QString() << QString();
        QTest::newRow("the default left as it is")
            << QString() << 5 << QString() << QString() << QString();
        QTest::newRow("a stored 5 stays") << u"5"_s << 5 << QString() << u"5"_s << QString();
    }
    void theWarningMinutesAreSaved()
    {
        QFETCH(QString, stored);
        QFETCH(int, shown);
        QFETCH(QString, keys);
        QFETCH(QString, saved);
        QFETCH(QString, logged);
        openReady(warningSettings(stored));
        QVERIFY(inSettings([&](QDialog& dialog) {
            showPage(dialog, 1);
            auto* minutes = control<QSpinBox>(dialog, u"提醒编辑框"_s);
            QCOMPARE(minutes->value(), shown);
            // A click gives the box the keys once the dialog is the active window.
            dialog.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&dialog, test::PatienceMs));
            QTest::mouseClick(minutes, Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(minutes->hasFocus(), test::PatienceMs);
            if (keys.startsWith(u'↓')) {
                for (qsizetype i = 0; i < keys.size(); ++i)
                    QTest::keyClick(minutes, Qt::Key_Down);
            } else if (!keys.isEmpty()) {
                QTest::keyClick(minutes, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(minutes, keys);
            }
            clickButton(dialog, u"设置按钮"_s);
            QVERIFY(!dialog.isVisible());
        }));
        QCOMPARE(describeAll(desk->messages), QStringList());
        QCOMPARE(settingsBytes(), warningSettings(saved));
        QCOMPARE(desk->settings.LimitWarningMinutes, saved.isNull() ? 5 : saved.toInt());
        const QList<LoggedEntry> entries =
            desk->stores.history().reports().entries(QDate(2000, 1, 1), QDate(2100, 1, 1)).value();
        QStringList settingEntries;
        for (const LoggedEntry& logEntry : entries) {
            if (logEntry.entry.action == u"设置")
                settingEntries.append(logEntry.entry.details);
        }
        QCOMPARE(settingEntries, logged.isEmpty() ? QStringList() : QStringList{logged});
    }

    // The boxes as stored, "修改" unticked, the count box disabled, the mode's radio
    // button or none; cancelling writes nothing.
    void openingShowsTheFile_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("selected"); // empty: none
        QTest::newRow("mode 2") << u"2"_s << u"单选框2"_s;
        QTest::newRow("mode 3") << u"3"_s << u"单选框3"_s;
        QTest::newRow("mode missing") << QString() << QString();
        QTest::newRow("mode 4") << u"4"_s << QString();
    }
    void openingShowsTheFile()
    {
        QFETCH(QString, mode);
        QFETCH(QString, selected);
        openReady(settingsText(mode, u"1.5"_s, u"15"_s));
        const QByteArray before = settingsBytes();
        QVERIFY(inSettings([&](QDialog& dialog) {
            QCOMPARE(box(dialog, u"网吧名称编辑框"_s)->text(), u"星光网吧"_s);
            QCOMPARE(box(dialog, u"机器数量编辑框"_s)->text(), u"20"_s);
            QVERIFY(!box(dialog, u"机器数量编辑框"_s)->isEnabled());
            QVERIFY(!control<QCheckBox>(dialog, u"修改选择框"_s)->isChecked());
            QCOMPARE(box(dialog, u"最小金额编辑框"_s)->text(), u"1.5"_s);
            QCOMPARE(box(dialog, u"最小单位编辑框"_s)->text(), u"15"_s);
            QCOMPARE(control<QLabel>(dialog, u"设置计费标签"_s)->text(), u"6"_s);
            QCOMPARE(box(dialog, u"编辑框1"_s)->text(), u"/皮肤/蓝色.skn"_s);
            for (const QString& radio : {u"单选框1"_s, u"单选框2"_s, u"单选框3"_s})
                QCOMPARE(control<QRadioButton>(dialog, radio)->isChecked(), radio == selected);
            // Ticking "修改" opens the count box, unticking closes it again.
            auto* change = control<QCheckBox>(dialog, u"修改选择框"_s);
            QTest::mouseClick(change, Qt::LeftButton);
            QVERIFY(box(dialog, u"机器数量编辑框"_s)->isEnabled());
            QTest::mouseClick(change, Qt::LeftButton);
            QVERIFY(!box(dialog, u"机器数量编辑框"_s)->isEnabled());
            retype(box(dialog, u"网吧名称编辑框"_s), u"Other"_s);
            clickButton(dialog, u"设置取消按钮"_s);
        }));
        QCOMPARE(settingsBytes(), before);
        QCOMPARE(window().windowTitle(), Title + u"星光网吧"_s);
    }

    // Units per hour rounded to one decimal before the price multiplies them; nothing
    // while the unit is empty or 0. The boxes take digits, and "." in the price.
    void perHourCharge_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("shown");
        QTest::newRow("7 at 1") << u"7"_s << u"1"_s << u"8.6"_s;
        QTest::newRow("7 at 0.5") << u"7"_s << u"0.5"_s << u"4.3"_s;
        QTest::newRow("15 at 1.5") << u"15"_s << u"1.5"_s << u"6"_s;
        QTest::newRow("empty unit") << QString() << u"1"_s << QString();
        QTest::newRow("unit 0") << u"0"_s << u"1"_s << QString();
        QTest::newRow("letters and a comma are not taken") << u"6x0"_s << u"2,5"_s << u"25"_s;
    }
    void perHourCharge()
    {
        QFETCH(QString, unit);
        QFETCH(QString, price);
        QFETCH(QString, shown);
        openReady();
        QVERIFY(inSettings([&](QDialog& dialog) {
            showPage(dialog, 1);
            retype(box(dialog, u"最小单位编辑框"_s), unit);
            retype(box(dialog, u"最小金额编辑框"_s), price);
            QCOMPARE(control<QLabel>(dialog, u"设置计费标签"_s)->text(), shown);
            clickButton(dialog, u"设置取消按钮"_s);
        }));
    }

    // Without "修改": the texts are stored, the title and the tariff follow at once, the
    // machine count and the running sessions stay.
    void savingWithoutANewMachineCount()
    {
        openReady(settingsText(u"2"_s));
        startSession(0);
        startSession(3, true, u"2"_s, u"10"_s);
        const QList<MachineRow> running = desk->table.rows();
        QVERIFY(inSettings([](QDialog& dialog) {
            retype(box(dialog, u"网吧名称编辑框"_s), u"月光网吧"_s);
            showPage(dialog, 1);
            retype(box(dialog, u"最小金额编辑框"_s), u"2.5"_s);
            retype(box(dialog, u"最小单位编辑框"_s), u"30"_s);
            clickButton(dialog, u"设置按钮"_s);
            QVERIFY(!dialog.isVisible());
        }));
        QCOMPARE(describeAll(desk->messages), QStringList());
        QCOMPARE(window().windowTitle(), Title + u"月光网吧"_s);
        QCOMPARE(settingsBytes(),
                 gbk(u"[基本]\r\n名称=月光网吧\r\n机器=20\r\n[费率]\r\n最小费率=2.5\r\n"
                     u"最小时间=30\r\n类型=2\r\n[皮肤]\r\n名称=/皮肤/蓝色.skn\r\n"_s));
        QCOMPARE(desk->settings.BillingSettings.UnitPrice, 2.5F);
        QCOMPARE(desk->settings.BillingSettings.UnitMinutes, 30);
        QCOMPARE(desk->table.rows(), running);
        QCOMPARE(desk->table.rowCount(), 20);
        // The café's log holds each changed setting, old and new, under the operator.
        const QList<LoggedEntry> logged =
            desk->stores.history().reports().entries(QDate(2000, 1, 1), QDate(2100, 1, 1)).value();
        QCOMPARE(logged.constFirst().entry.action, u"设置"_s);
        QCOMPARE(logged.constFirst().entry.operatorName, u"老板"_s);
        QCOMPARE(logged.constFirst().entry.details,
                 u"基本/名称：星光网吧 → 月光网吧；费率/最小费率：1 → 2.5；"
                 u"费率/最小时间：60 → 30"_s);
    }

    // With "修改" and every machine idle the table is built anew, even for the same
    // number, and nothing is asked.
    void aNewMachineCountResetsTheTable_data()
    {
        QTest::addColumn<QString>("count");
        QTest::newRow("same number") << u"20"_s;
        QTest::newRow("fewer") << u"12"_s;
        QTest::newRow("the most") << u"99"_s;
    }
    void aNewMachineCountResetsTheTable()
    {
        QFETCH(QString, count);
        openReady();
        auto* list = control<QTableView>(window(), u"超级列表框"_s);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(desk->table.index(5, 0)).center());
        auto* selector = control<QComboBox>(window(), u"机器列表框"_s);
        QCOMPARE(selector->currentText(), u"06"_s);
        QVERIFY(inSettings([&](QDialog& dialog) {
            typeMachineCount(dialog, count);
            clickButton(dialog, u"设置按钮"_s);
        }));
        QCOMPARE(describeAll(desk->messages), QStringList());
        QCOMPARE(desk->settings.ReadSetting(u"基本"_s, u"机器"_s), count);
        QCOMPARE(desk->table.rowCount(), count.toInt());
        QCOMPARE(desk->table.idleCount(), count.toInt());
        QCOMPARE(window().panelText(2), u"空闲：%1/%1"_s.arg(count));
        // The table was built anew, even for the same number: the selector is back on 01.
        QCOMPARE(selector->count(), count.toInt());
        QCOMPARE(selector->currentText(), u"01"_s);
    }

    // What would break the table or bill nothing is refused before anything is written,
    // and the dialog stays open for the correction.
    void mends_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refusal");
        const QString count = u"机器数量必须是1到99之间的整数！"_s;
        const QString unit = u"最小计时单位必须是大于0的整数！"_s;
        const QString price = u"最小单位金额不能为空！"_s;
        QTest::newRow("no machines") << u"机器数量编辑框"_s << u""_s << count;
        QTest::newRow("0 machines") << u"机器数量编辑框"_s << u"0"_s << count;
        QTest::newRow("letters for machines") << u"机器数量编辑框"_s << u"二十"_s << count;
        QTest::newRow("100 machines") << u"机器数量编辑框"_s << u"100"_s << count;
        QTest::newRow("12.5 machines") << u"机器数量编辑框"_s << u"12.5"_s << count;
        QTest::newRow("no unit") << u"最小单位编辑框"_s << u""_s << unit;
        QTest::newRow("unit 0") << u"最小单位编辑框"_s << u"00"_s << unit;
        // An empty price reads as 0: every running row would show 0 from the next tick on.
        QTest::newRow("no price") << u"最小金额编辑框"_s << u""_s << price;
        QTest::newRow("a point for a price") << u"最小金额编辑框"_s << u"."_s << price;
        QTest::newRow("a name GBK cannot hold")
            << u"网吧名称编辑框"_s << u"星光ก网吧"_s
            << u"网吧名称中有无法保存的字符，请重新输入网吧名称！"_s;
    }
    void mends()
    {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        openReady();
        startSession(2);
        const QList<MachineRow> running = desk->table.rows();
        const QByteArray before = settingsBytes();
        desk->messages.answerNext(MessageAnswer::Ok);
        QVERIFY(inSettings([&](QDialog& dialog) {
            if (box == u"机器数量编辑框") {
                typeMachineCount(dialog, typed);
            } else {
                showPage(dialog, box == u"网吧名称编辑框" ? 0 : 1);
                retype(::box(dialog, box), typed);
            }
            showPage(dialog, 2);
            clickButton(dialog, u"设置按钮"_s);
            QVERIFY(dialog.isVisible());
            // The page with the box to mend is shown again.
            QVERIFY(::box(dialog, box)->isVisible());
            clickButton(dialog, u"设置取消按钮"_s);
        }));
        QCOMPARE(describeAll(desk->messages), QStringList{error(refusal)});
        QCOMPARE(settingsBytes(), before);
        QCOMPARE(desk->table.rows(), running);
        QCOMPARE(window().windowTitle(), Title + u"星光网吧"_s);
    }

    // Without a charge mode the tariff bills nothing: "设置" asks for one on the page of
    // the rates and writes nothing until one is clicked.
    void aChargeModeMustBeChosen()
    {
        openReady(settingsText(QString()));
        startSession(2);
        const QList<MachineRow> running = desk->table.rows();
        const QByteArray before = settingsBytes();
        desk->messages.answerNext(MessageAnswer::Ok);
        QVERIFY(inSettings([&](QDialog& dialog) {
            showPage(dialog, 1);
            retype(box(dialog, u"最小金额编辑框"_s), u"2"_s);
            showPage(dialog, 0);
            clickButton(dialog, u"设置按钮"_s);
            QVERIFY(dialog.isVisible());
            QCOMPARE(describeAll(desk->messages), QStringList{error(u"请选择计费方式！"_s)});
            QCOMPARE(settingsBytes(), before);
            QVERIFY(control<QRadioButton>(dialog, u"单选框2"_s)->isVisible());
            QTest::mouseClick(control<QRadioButton>(dialog, u"单选框2"_s), Qt::LeftButton);
            clickButton(dialog, u"设置按钮"_s);
            QVERIFY(!dialog.isVisible());
        }));
        QCOMPARE(desk->table.rows(), running);
        QCOMPARE(desk->settings.ReadSetting(u"费率"_s, u"最小费率"_s), u"2"_s);
        QCOMPARE(desk->settings.ReadSetting(u"费率"_s, u"类型"_s), u"2"_s);
        QCOMPARE(desk->settings.BillingSettings.ChargeMode, u"2"_s);
    }

    // The page "总店": settings the program could not use are refused before anything is
    // written, by "设置" and by "测试连接" alike, naming the problem; the box to mend has the
    // focus and the dialog stays open.
    void theHeadOfficeIsChecked_data()
    {
        QTest::addColumn<QString>("branch");
        QTest::addColumn<QString>("connection");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("mend");
        QTest::addColumn<QString>("refusal");
        const QString good = u"host=10.0.0.5 dbname=quorvel user=nanmen"_s;
        const QString password = u"连接字符串里不能写口令。口令请写在运行本程序的用户的 ~/.pgpass "
                                 u"文件（权限 0600）或连接服务文件里。"_s;
        const QString tooLong = u"分店名称太长：最多32个字节（16个汉字）。"_s;
        QTest::newRow("a password") << u"南门店"_s << good + u" password=xyz"_s << u"设置按钮"_s
                                    << u"连接编辑框"_s << password;
        QTest::newRow("a password in an address")
            << u"南门店"_s << u"postgresql://nanmen:xyz@10.0.0.5/quorvel"_s << u"设置按钮"_s
            << u"连接编辑框"_s << password;
        QTest::newRow("a password, tested") << u"南门店"_s << good + u" password=xyz"_s
                                            << u"测试连接按钮"_s << u"连接编辑框"_s << password;
        QTest::newRow("17 Chinese characters") << u"南门店一二三四五六七八九十一二三四"_s << good
                                               << u"设置按钮"_s << u"分店编辑框"_s << tooLong;
        QTest::newRow("33 letters")
            << QString(33, u'n') << good << u"设置按钮"_s << u"分店编辑框"_s << tooLong;
        QTest::newRow("17 Chinese characters, tested")
            << u"南门店一二三四五六七八九十一二三四"_s << good << u"测试连接按钮"_s
            << u"分店编辑框"_s << tooLong;
        QTest::newRow("a branch GBK cannot hold")
            << u"南门ก店"_s << good << u"设置按钮"_s << u"分店编辑框"_s
            << u"分店名称中有不能保存的字符。"_s;
        QTest::newRow("no branch")
            << QString() << good << u"设置按钮"_s << u"分店编辑框"_s << u"没有填写分店名称。"_s;
        QTest::newRow("blanks for a branch")
            << u"   "_s << good << u"设置按钮"_s << u"分店编辑框"_s << u"没有填写分店名称。"_s;
        QTest::newRow("no connection") << u"南门店"_s << QString() << u"设置按钮"_s
                                       << u"连接编辑框"_s << u"没有填写连接字符串。"_s;
        QTest::newRow("nothing, tested") << QString() << QString() << u"测试连接按钮"_s
                                         << u"分店编辑框"_s << u"没有填写分店名称。"_s;
        QTest::newRow("a quote left open")
            << u"南门店"_s << u"host=10.0.0.5 dbname='quorvel"_s << u"设置按钮"_s << u"连接编辑框"_s
            << u"连接字符串有误：unterminated quoted string in connection info string"_s;
        QTest::newRow("a connection GBK cannot hold")
            << u"南门店"_s << good + u" application_name=ก"_s << u"设置按钮"_s << u"连接编辑框"_s
            << u"连接字符串中有无法保存的字符，请重新输入！"_s;
    }
    void theHeadOfficeIsChecked()
    {
        QFETCH(QString, branch);
        QFETCH(QString, connection);
        QFETCH(QString, button);
        QFETCH(QString, mend);
        QFETCH(QString, refusal);
        openReady();
        const QByteArray before = settingsBytes();
        desk->messages.answerNext(MessageAnswer::Ok);
        QVERIFY(inSettings([&](QDialog& dialog) {
            showPage(dialog, 3);
            retype(box(dialog, u"分店编辑框"_s), branch);
            retype(box(dialog, u"连接编辑框"_s), connection);
            if (button == u"设置按钮")
                showPage(dialog, 0);
            clickButton(dialog, button);
            QVERIFY(dialog.isVisible());
            QVERIFY(box(dialog, mend)->isVisible());
            QCOMPARE(dialog.focusWidget(), box(dialog, mend));
            QCOMPARE(control<QPushButton>(dialog, u"测试连接按钮"_s)->text(), u"测试连接"_s);
            clickButton(dialog, u"设置取消按钮"_s);
        }));
        QCOMPARE(describeAll(desk->messages), QStringList{error(refusal)});
        QCOMPARE(settingsBytes(), before);
        QVERIFY(window().findChild<QLabel*>(u"面板4"_s) == nullptr);
    }

    // A café joins a chain: the pair reaches "mine.ini" in GBK without the blanks around
    // it, and the log; the history queues facts from then on and the status bar shows the
    // head office. Emptied again, both keys stay, empty, and the café is on its own.
    void aChainIsJoinedAndLeft()
    {
        openReady();
        // Nobody listens there: the link fails at once, without a name to look up.
        const QString connection = u"host=127.0.0.1 port=1 dbname=总店 sslmode=disable"_s;
        QVERIFY(inSettings([&](QDialog& dialog) {
            showPage(dialog, 3);
            QCOMPARE(box(dialog, u"分店编辑框"_s)->text(), QString());
            QCOMPARE(box(dialog, u"连接编辑框"_s)->text(), QString());
            retype(box(dialog, u"分店编辑框"_s), u" 南门店 "_s);
            retype(box(dialog, u"连接编辑框"_s), connection + u"  "_s);
            clickButton(dialog, u"设置按钮"_s);
            QVERIFY(!dialog.isVisible());
        }));
        QCOMPARE(describeAll(desk->messages), QStringList());
        QCOMPARE(settingsBytes(), settingsText(u"1"_s) + gbk(u"[总店]\r\n分店=南门店\r\n连接="_s +
                                                             connection + u"\r\n"_s));
        QVERIFY(desk->stores.history().outbox().isQueueing());
        auto* panel = control<QLabel>(window(), u"面板4"_s);
        // The entry of the change is the first fact for the head office.
        QCOMPARE(desk->stores.history().outbox().pendingCount(), std::optional<qint64>(1));
        QTRY_COMPARE_WITH_TIMEOUT(panel->text(), u"总店：无法连接"_s, test::PatienceMs);
        QVERIFY2(panel->toolTip().startsWith(u"不能连接到总店："_s), qPrintable(panel->toolTip()));
        const auto settingEntries = [this] {
            const QList<LoggedEntry> entries = desk->stores.history()
                                                   .reports()
                                                   .entries(QDate(2000, 1, 1), QDate(2100, 1, 1))
                                                   .value();
            QStringList details;
            for (const LoggedEntry& logged : entries) {
                if (logged.entry.action == u"设置")
                    details.append(logged.entry.details);
            }
            return details;
        };
        QCOMPARE(settingEntries(),
                 QStringList{u"总店/分店： → 南门店；总店/连接： → "_s + connection});

        QVERIFY(inSettings([&](QDialog& dialog) {
            showPage(dialog, 3);
            QCOMPARE(box(dialog, u"分店编辑框"_s)->text(), u"南门店"_s);
            QCOMPARE(box(dialog, u"连接编辑框"_s)->text(), connection);
            retype(box(dialog, u"分店编辑框"_s), QString());
            retype(box(dialog, u"连接编辑框"_s), QString());
            clickButton(dialog, u"设置按钮"_s);
            QVERIFY(!dialog.isVisible());
        }));
        QCOMPARE(describeAll(desk->messages), QStringList());
        QCOMPARE(settingsBytes(), settingsText(u"1"_s) + gbk(u"[总店]\r\n分店=\r\n连接=\r\n"_s));
        QVERIFY(!HeadOfficeSettings::read(desk->settings).has_value());
        QVERIFY(!desk->stores.history().outbox().isQueueing());
        QVERIFY(window().findChild<QLabel*>(u"面板4"_s) == nullptr);
        QCOMPARE(settingEntries().size(), 2);
        // What waited stays for a head office named again; nothing more is queued.
        QCOMPARE(desk->stores.history().outbox().pendingCount(), std::optional<qint64>(1));
    }

    // A connection string with a password, written into "mine.ini" by hand, is mended in
    // the dialog: the log names the change without the password.
    void aPasswordNeverReachesTheLog()
    {
        test::agreeToCreateMissingDatabases(desk->messages, dir->path());
        desk->messages.answerNext(MessageAnswer::Ok); // the start says what is wrong
        openReady(settingsText(u"1"_s) +
                  gbk(u"[总店]\r\n分店=南门店\r\n连接=host=127.0.0.1 port=1 password=xyz\r\n"_s));
        QVERIFY(inSettings([&](QDialog& dialog) {
            showPage(dialog, 3);
            retype(box(dialog, u"连接编辑框"_s), u"host=127.0.0.1 port=1 sslmode=disable"_s);
            clickButton(dialog, u"设置按钮"_s);
            QVERIFY(!dialog.isVisible());
        }));
        QCOMPARE(describeAll(desk->messages), QStringList());
        const QList<LoggedEntry> logged =
            desk->stores.history().reports().entries(QDate(2000, 1, 1), QDate(2100, 1, 1)).value();
        QCOMPARE(logged.constFirst().entry.details,
                 u"总店/连接：（不记录） → host=127.0.0.1 port=1 sslmode=disable"_s);
    }

    // "测试连接" tries the settings as typed and only looks at the head office: one whose
    // server runs without the program's tables is told so and left without them, for the
    // owner's counter to make; once they are made it is said to be ready; with the server
    // stopped, the failure is told in libpq's words. None of it writes "mine.ini".
    void testingTheConnection()
    {
        test::PgServer server;
        QVERIFY2(server.isRunning(), qPrintable(server.error()));
        openReady();
        const QByteArray before = settingsBytes();
        const QString connection = QString::fromUtf8(server.superuserConnection());
        for (int box = 0; box < 3; ++box)
            desk->messages.answerNext(MessageAnswer::Ok);
        std::optional<QList<QStringList>> tables;
        QVERIFY(inSettings([&](QDialog& dialog) {
            showPage(dialog, 3);
            retype(box(dialog, u"分店编辑框"_s), u"南门店"_s);
            retype(box(dialog, u"连接编辑框"_s), connection);
            clickButton(dialog, u"测试连接按钮"_s);
            QTRY_COMPARE_WITH_TIMEOUT(desk->messages.shown().size(), 1, test::PatienceMs);
            tables = server.query("SELECT table_name FROM information_schema.tables "
                                  "WHERE table_schema = 'quorvel' ORDER BY table_name");
            // The owner's counter makes them at its connection.
            PgConnection owner;
            QVERIFY2(owner.connect(server.superuserConnection(), HeadOfficeProbe::Patience),
                     qPrintable(owner.error()));
            QCOMPARE(HeadOfficeSchema::ensure(owner, HeadOfficeProbe::Patience), QString());
            clickButton(dialog, u"测试连接按钮"_s);
            QTRY_COMPARE_WITH_TIMEOUT(desk->messages.shown().size(), 2, test::PatienceMs);
            QVERIFY2(server.stop(), qPrintable(server.error()));
            clickButton(dialog, u"测试连接按钮"_s);
            QTRY_COMPARE_WITH_TIMEOUT(desk->messages.shown().size(), 3, test::PatienceMs);
            QCOMPARE(control<QPushButton>(dialog, u"测试连接按钮"_s)->text(), u"测试连接"_s);
            QVERIFY(dialog.isVisible());
            clickButton(dialog, u"设置取消按钮"_s);
        }));
        QCOMPARE(describeAll(desk->messages).constFirst(),
                 describe(MessageIcon::Exclamation, u"测试连接"_s,
                          u"连接失败：总店数据库里还没有本程序的表。表由用总店所有者的角色连接的"
                          u"柜台建立：请先让它连接一次。"_s));
        QCOMPARE(tables, std::optional(QList<QStringList>()));
        QCOMPARE(
            describeAll(desk->messages).at(1),
            describe(MessageIcon::Information, u"测试连接"_s, u"连接成功：总店数据库已就绪。"_s));
        const test::ScriptedMessages::Shown& failed = desk->messages.shown().at(2);
        QCOMPARE(failed.icon, MessageIcon::Exclamation);
        QCOMPARE(failed.title, u"测试连接"_s);
        QVERIFY2(failed.text.startsWith(u"连接失败："_s) &&
                     failed.text.contains(server.socketDirectory()),
                 qPrintable(failed.text));
        QCOMPARE(settingsBytes(), before);
    }

    // "测试连接" never goes on without TLS: a server that declines it is sent no start-up
    // message in the clear, whatever the string ends with and wherever libpq finds the
    // server; the failure is told.
    void theTestNeverSkipsTls_data()
    {
        QTest::addColumn<QString>("connection"); // %1: the declining server's port
        QTest::addColumn<QByteArray>("host");    // PGHOST, when set
        QTest::newRow("a string ending in a backslash")
            << u"host=127.0.0.1 port=%1 user=南门店 application_name=x\\"_s << QByteArray();
        QTest::newRow("the host from PGHOST")
            << u"port=%1 user=南门店"_s << QByteArray("127.0.0.1");
    }
    void theTestNeverSkipsTls()
    {
        QFETCH(QString, connection);
        QFETCH(QByteArray, host);
        test::DecliningServer declining;
        QVERIFY(declining.isListening());
        test::ScopedEnvironment environment;
        if (!host.isEmpty())
            environment.set("PGHOST", host);
        openReady();
        const QByteArray before = settingsBytes();
        desk->messages.answerNext(MessageAnswer::Ok);
        QVERIFY(inSettings([&](QDialog& dialog) {
            showPage(dialog, 3);
            retype(box(dialog, u"分店编辑框"_s), u"南门店"_s);
            retype(box(dialog, u"连接编辑框"_s), connection.arg(declining.port()));
            clickButton(dialog, u"测试连接按钮"_s);
            QTRY_COMPARE_WITH_TIMEOUT(desk->messages.shown().size(), 1, test::PatienceMs);
            clickButton(dialog, u"设置取消按钮"_s);
        }));
        QCOMPARE(declining.startups(), 0);
        QVERIFY(declining.tlsRequests() > 0);
        const test::ScriptedMessages::Shown& failed = desk->messages.shown().constFirst();
        QCOMPARE(failed.icon, MessageIcon::Exclamation);
        QVERIFY2(failed.text.startsWith(u"连接失败："_s) && failed.text.contains(u"SSL"_s),
                 qPrintable(failed.text));
        QCOMPARE(settingsBytes(), before);
    }

    // The attempt runs beside the dialog: while the network says nothing, the dialog is
    // free and its button says that it is testing; the answer comes once the network speaks.
    void theTestLeavesTheDialogFree()
    {
        test::PgServer server;
        QVERIFY2(server.isRunning(), qPrintable(server.error()));
        test::StallingProxy network(server.port());
        QVERIFY(network.isListening());
        network.stall();
        openReady();
        desk->messages.answerNext(MessageAnswer::Ok);
        QVERIFY(inSettings([&](QDialog& dialog) {
            showPage(dialog, 3);
            retype(box(dialog, u"分店编辑框"_s), u"南门店"_s);
            retype(box(dialog, u"连接编辑框"_s),
                   u"host=127.0.0.1 port=%1 user=postgres sslmode=disable"_s.arg(network.port()));
            auto* button = control<QPushButton>(dialog, u"测试连接按钮"_s);
            clickButton(dialog, u"测试连接按钮"_s);
            QCOMPARE(button->text(), u"正在测试…"_s);
            QTRY_COMPARE_WITH_TIMEOUT(network.connectionCount(), 1, test::PatienceMs);
            QVERIFY(desk->messages.shown().isEmpty());
            QCOMPARE(button->text(), u"正在测试…"_s);
            network.resume();
            QTRY_COMPARE_WITH_TIMEOUT(desk->messages.shown().size(), 1, test::PatienceMs);
            QCOMPARE(button->text(), u"测试连接"_s);
            clickButton(dialog, u"设置取消按钮"_s);
        }));
        // The server wants the password, which "mine.ini" never holds.
        const QString answer = desk->messages.shown().constFirst().text;
        QVERIFY2(answer.startsWith(u"连接失败："_s) && answer.contains(u"password"_s),
                 qPrintable(answer));
    }

    // A price of 0 is a choice: free play.
    void aPriceOfZeroIsAllowed()
    {
        openReady();
        QVERIFY(inSettings([](QDialog& dialog) {
            showPage(dialog, 1);
            retype(box(dialog, u"最小金额编辑框"_s), u"0"_s);
            clickButton(dialog, u"设置按钮"_s);
        }));
        QCOMPARE(describeAll(desk->messages), QStringList());
        QCOMPARE(desk->settings.ReadSetting(u"费率"_s, u"最小费率"_s), u"0"_s);
    }

    // A new machine count drops the running sessions without ledger records: asked first,
    // "否" the default.
    void aNewCountAsksAboutRunningSessions_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("否") << false;
        QTest::newRow("是") << true;
    }
    void aNewCountAsksAboutRunningSessions()
    {
        QFETCH(bool, confirm);
        openReady();
        startSession(0);
        startSession(4, true, u"2"_s, u"10"_s);
        const QList<MachineRow> running = desk->table.rows();
        const QByteArray before = settingsBytes();
        desk->messages.answerNext(confirm ? MessageAnswer::Yes : MessageAnswer::No);
        QVERIFY(inSettings([&](QDialog& dialog) {
            typeMachineCount(dialog, u"30"_s);
            clickButton(dialog, u"设置按钮"_s);
            QCOMPARE(dialog.isVisible(), !confirm);
        }));
        QCOMPARE(
            describeAll(desk->messages),
            QStringList{describe(MessageIcon::Question, u"设置"_s,
                                 u"有2台机器正在使用，修改机器数量会结束这些机器的计时且不记帐。"
                                 u"确定要修改吗？"_s,
                                 MessageButtons::YesNoDefaultNo)});
        if (!confirm) {
            QCOMPARE(settingsBytes(), before);
            QCOMPARE(desk->table.rows(), running);
            return;
        }
        QCOMPARE(desk->settings.ReadSetting(u"基本"_s, u"机器"_s), u"30"_s);
        QCOMPARE(desk->table.rowCount(), 30);
        QCOMPARE(desk->table.idleCount(), 30);
    }

    // The next tick bills every running row over its whole time at the new price; a row
    // already at "结帐" keeps its amount.
    void aNewPriceReachesTheRunningRowsAtTheNextTick()
    {
        openReady(settingsText(u"1"_s, u"1"_s, u"60"_s));
        tickAt(QTime(9, 5));
        startSession(0);
        startSession(2, true, u"3"_s, u"10"_s);
        startSession(4, true, u"1"_s, u"10"_s);
        tickAt(QTime(10, 5));
        QCOMPARE(desk->table.row(4).state, u"结帐"_s);
        desk->messages.clear();
        const QStringList before{desk->table.row(0).amount, desk->table.row(2).amount,
                                 desk->table.row(4).amount};
        QCOMPARE(before, (QStringList{u"1"_s, u"1"_s, u"1"_s}));

        QVERIFY(inSettings([](QDialog& dialog) {
            showPage(dialog, 1);
            retype(box(dialog, u"最小金额编辑框"_s), u"2"_s);
            clickButton(dialog, u"设置按钮"_s);
        }));
        tickAt(QTime(10, 35));
        QCOMPARE(desk->table.row(0).amount, u"3"_s);
        QCOMPARE(desk->table.row(2).amount, u"3"_s);
        QCOMPARE(desk->table.row(4).amount, u"1"_s);
        QCOMPARE(desk->table.row(4).state, u"结帐"_s);
    }

    // A skin picked in the "Skins" folder is applied, the main window recoloured and the
    // path stored at once; "取消" afterwards takes none of it back.
    void aPickedSkinStaysAfterCancel()
    {
        openReady();
        const QString skin = dir->filePath(u"Skins/夜色.skn"_s);
        desk->skins.colour = QColor(0x20, 0x30, 0x40);
        desk->fileDialogs.answerNext(skin);
        QDialog* settingsDialog = nullptr;
        QVERIFY(inSettings([&](QDialog& dialog) {
            settingsDialog = &dialog;
            showPage(dialog, 2);
            clickButton(dialog, u"按钮1"_s);
            QCOMPARE(box(dialog, u"编辑框1"_s)->text(), skin);
            clickButton(dialog, u"设置取消按钮"_s);
        }));
        QCOMPARE(desk->fileDialogs.asked().size(), 1);
        QCOMPARE(desk->fileDialogs.asked().constFirst().directory, dir->filePath(u"Skins"_s));
        QCOMPARE(desk->skins.applied.constLast(), skin);
        QCOMPARE(desk->skins.windows.constLast(), settingsDialog);
        QCOMPARE(window().palette().color(QPalette::Window), desk->skins.colour);
        QCOMPARE(desk->settings.ReadSetting(u"皮肤"_s, u"名称"_s), skin);
        QCOMPARE(desk->settings.ReadSetting(u"基本"_s, u"名称"_s), u"星光网吧"_s);
        QCOMPARE(describeAll(desk->messages), QStringList());
    }

    // A file that is no skin is refused before anything changes: the look, the main
    // window's colours and the stored choice stay as they were.
    void aFileThatIsNoSkinIsRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("the skins' README") << u"Skins/README.md"_s;
        QTest::newRow("a folder") << u"Skins"_s;
        QTest::newRow("missing") << u"Skins/没有.skn"_s;
    }
    void aFileThatIsNoSkinIsRefused()
    {
        QFETCH(QString, name);
        openReady();
        QVERIFY(QFile::copy(QDir(QStringLiteral(QUORVEL_SKINS_DIR)).filePath(u"README.md"_s),
                            dir->filePath(u"Skins/README.md"_s)));
        const QByteArray before = settingsBytes();
        const qsizetype skinsBefore = desk->skins.applied.size();
        const QColor colourBefore = window().palette().color(QPalette::Window);
        desk->skins.colour = QColor(0x20, 0x30, 0x40);
        desk->messages.answerNext(MessageAnswer::Ok);
        desk->fileDialogs.answerNext(dir->filePath(name));
        QVERIFY(inSettings([](QDialog& dialog) {
            showPage(dialog, 2);
            clickButton(dialog, u"按钮1"_s);
            QVERIFY(dialog.isVisible());
            QCOMPARE(box(dialog, u"编辑框1"_s)->text(), u"/皮肤/蓝色.skn"_s);
            clickButton(dialog, u"设置取消按钮"_s);
        }));
        QCOMPARE(describeAll(desk->messages), QStringList{error(u"不是有效的皮肤文件！"_s)});
        QCOMPARE(desk->skins.applied.size(), skinsBefore);
        QCOMPARE(window().palette().color(QPalette::Window), colourBefore);
        QCOMPARE(settingsBytes(), before);
    }

    void aCancelledPickChangesNothing()
    {
        openReady();
        const QByteArray before = settingsBytes();
        desk->fileDialogs.cancelNext();
        QVERIFY(inSettings([](QDialog& dialog) {
            showPage(dialog, 2);
            clickButton(dialog, u"按钮1"_s);
            QCOMPARE(box(dialog, u"编辑框1"_s)->text(), u"/皮肤/蓝色.skn"_s);
            clickButton(dialog, u"设置取消按钮"_s);
        }));
        QCOMPARE(desk->skins.applied.size(), 1); // the start's own
        QCOMPARE(settingsBytes(), before);
    }

    // Only the refusal, for an operator whose category lacks the right.
    void refusedWithoutTheRight()
    {
        openReady();
        desk->CurrentOperator = u"小王"_s;
        desk->messages.answerNext(MessageAnswer::Ok);
        menuItem(u"&O.设置"_s)->trigger();
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QCOMPARE(
            describeAll(desk->messages),
            QStringList{describe(
                MessageIcon::Information, QString(),
                u"    你所属的分类(级别)是“网管”，无执行此操作的权限，请用默认管理\r\n员或其他有此权限的用户身份重新登录！"_s)});
    }

    // "mine.ini" that cannot be written: the save says so, the file stays as it was, the
    // running program keeps its settings, and the dialog stays open for another try.
    void anUnwritableFileKeepsTheSettings_data()
    {
        QTest::addColumn<QString>("refusal");
        QTest::newRow("read-only file") << u"file"_s;
        QTest::newRow("read-only folder") << u"folder"_s;
        QTest::newRow("full disk") << u"full disk"_s;
    }
    void anUnwritableFileKeepsTheSettings()
    {
        QFETCH(QString, refusal);
        std::optional<test::FullDisk> disk;
        if (refusal == u"full disk") {
            disk.emplace(dir->path());
            if (!disk->mounted())
                QSKIP(qPrintable(disk->whyNotMounted()));
        }
        openReady();
        const QByteArray before = settingsBytes();
        const BillingSettings billing = desk->settings.BillingSettings;
        const QString path = dir->filePath(u"mine.ini"_s);
        std::optional<test::WithoutWriteAccess> locked;
        if (disk)
            QVERIFY(disk->fill());
        else
            locked.emplace(refusal == u"folder" ? dir->path() : path, dir->path());
        desk->messages.answerNext(MessageAnswer::Ok);
        QVERIFY(inSettings([](QDialog& dialog) {
            retype(box(dialog, u"网吧名称编辑框"_s), u"月光网吧"_s);
            showPage(dialog, 1);
            retype(box(dialog, u"最小金额编辑框"_s), u"3"_s);
            clickButton(dialog, u"设置按钮"_s);
            QVERIFY(dialog.isVisible());
            clickButton(dialog, u"设置取消按钮"_s);
        }));
        QCOMPARE(describeAll(desk->messages),
                 QStringList{describe(MessageIcon::Stop, u"错误"_s,
                                      u"设置文件“"_s + path +
                                          u"”不能写入，设置没有保存，程序仍按原来的设置运行。"
                                          u"请检查该文件和它所在的文件夹是否只读。"_s)});
        QCOMPARE(settingsBytes(), before);
        QCOMPARE(window().windowTitle(), Title + u"星光网吧"_s);
        QCOMPARE(desk->settings.BillingSettings.UnitPrice, billing.UnitPrice);
        QCOMPARE(QDir(dir->path()).entryList({u"mine.ini*"_s}, QDir::Files | QDir::Hidden),
                 QStringList{u"mine.ini"_s});
        if (disk)
            disk->empty();
    }

    // A file the reader cannot give back faithfully is not rewritten, neither by "设置"
    // nor by a picked skin, which is then not put on either.
    void anUnfaithfulFileIsNotRewritten()
    {
        const QByteArray damaged = settingsText(u"1"_s) + QByteArray(1, '\0') + "tail";
        openReady(damaged);
        const int skinsBefore = static_cast<int>(desk->skins.applied.size());
        const QString message =
            u"设置文件“"_s + dir->filePath(u"mine.ini"_s) +
            u"”中有程序无法原样保留的内容（空字符或不是GBK编码的文字），为免损坏该文件，"
            u"设置没有保存，程序仍按原来的设置运行。"_s;
        desk->messages.answerNext(MessageAnswer::Ok);
        desk->messages.answerNext(MessageAnswer::Ok);
        desk->fileDialogs.answerNext(dir->filePath(u"Skins/夜色.skn"_s));
        QVERIFY(inSettings([](QDialog& dialog) {
            clickButton(dialog, u"设置按钮"_s);
            showPage(dialog, 2);
            clickButton(dialog, u"按钮1"_s);
            QCOMPARE(box(dialog, u"编辑框1"_s)->text(), u"/皮肤/蓝色.skn"_s);
            clickButton(dialog, u"设置取消按钮"_s);
        }));
        const QString shown = describe(MessageIcon::Stop, u"错误"_s, message);
        QCOMPARE(describeAll(desk->messages), (QStringList{shown, shown}));
        QCOMPARE(settingsBytes(), damaged);
        QCOMPARE(desk->skins.applied.size(), skinsBefore);
    }

    // A file saved in UTF-8 read as empty, so "设置" and a picked skin would write into it
    // beside what it holds in another encoding: both say why they leave it as it is.
    void aFileInUtf8IsNotRewritten()
    {
        const QByteArray utf8 = u"[基本]\r\n名称=星光网吧\r\n机器=20\r\n"_s.toUtf8();
        desk->messages.answerNext(MessageAnswer::Ok); // the start-up says what it found
        test::agreeToCreateMissingDatabases(desk->messages, dir->path());
        openReady(utf8);
        const int skinsBefore = static_cast<int>(desk->skins.applied.size());
        const QString shown = describe(
            MessageIcon::Stop, u"错误"_s,
            u"设置文件“"_s + dir->filePath(u"mine.ini"_s) +
                u"”是UTF-8编码的，不是本程序使用的GBK编码，为免两种编码混在一个文件里，"
                u"设置没有保存，程序仍按原来的设置运行。请用文本编辑器把该文件另存为GBK编码后再设置。"_s);
        desk->messages.answerNext(MessageAnswer::Ok);
        desk->messages.answerNext(MessageAnswer::Ok);
        desk->fileDialogs.answerNext(dir->filePath(u"Skins/夜色.skn"_s));
        QVERIFY(inSettings([](QDialog& dialog) {
            showPage(dialog, 1);
            retype(box(dialog, u"最小单位编辑框"_s), u"60"_s);
            retype(box(dialog, u"最小金额编辑框"_s), u"1"_s);
            QTest::mouseClick(control<QRadioButton>(dialog, u"单选框1"_s), Qt::LeftButton);
            clickButton(dialog, u"设置按钮"_s);
            showPage(dialog, 2);
            clickButton(dialog, u"按钮1"_s);
            clickButton(dialog, u"设置取消按钮"_s);
        }));
        QCOMPARE(describeAll(desk->messages), (QStringList{shown, shown}));
        QCOMPARE(settingsBytes(), utf8);
        QCOMPARE(desk->skins.applied.size(), skinsBefore);
    }

    // "&H.帮助" opens the page beside the program through the system's viewer.
    void helpOpensThePage()
    {
        QVERIFY(QDir(dir->path()).mkpath(u"help"_s));
        QVERIFY(dir->writeFile(u"help/index.htm"_s, "<html></html>"));
        openReady();
        menuItem(u"&H.帮助"_s)->trigger();
        QCOMPARE(desk->opener.opened, QStringList{dir->filePath(u"help/index.htm"_s)});
        QCOMPARE(describeAll(desk->messages), QStringList());
    }

    // A page that is missing, or that no viewer could show, is told, naming the file; a
    // missing page never reaches the viewer.
    void helpThatCannotOpenSaysWhy_data()
    {
        QTest::addColumn<bool>("pageThere");
        QTest::addColumn<QString>("viewerSays"); // why the viewer could not show it
        QTest::addColumn<QString>("message");    // %1: the page's path
        QTest::newRow("page missing")
            << false << QString()
            << u"找不到帮助文件“%1”。请重新安装本程序，或者把帮助文件复制到那里。"_s;
        QTest::newRow("no browser")
            << true << u"系统中没有可以显示它的程序（例如浏览器）"_s
            << u"无法打开帮助文件“%1”：系统中没有可以显示它的程序（例如浏览器）。\n"
               u"可以用浏览器直接打开这个文件。"_s;
    }
    void helpThatCannotOpenSaysWhy()
    {
        QFETCH(bool, pageThere);
        QFETCH(QString, viewerSays);
        QFETCH(QString, message);
        const QString page = dir->filePath(u"help/index.htm"_s);
        if (pageThere) {
            QVERIFY(QDir(dir->path()).mkpath(u"help"_s));
            QVERIFY(dir->writeFile(u"help/index.htm"_s, "<html></html>"));
        }
        desk->opener.failure = viewerSays;
        openReady();
        desk->messages.answerNext(MessageAnswer::Ok);
        menuItem(u"&H.帮助"_s)->trigger();
        QCOMPARE(desk->opener.opened, pageThere ? QStringList{page} : QStringList());
        QCOMPARE(describeAll(desk->messages),
                 QStringList{describe(MessageIcon::Exclamation, u"帮助"_s,
                                      message.arg(QDir::toNativeSeparators(page)))});
    }

    void aboutShowsItsTexts()
    {
        openReady();
        ModalStep step([](QDialog& dialog) {
            QCOMPARE(dialog.windowTitle(), u"关于"_s);
            QCOMPARE(dialog.size(), QSize(479, 318));
            QCOMPARE(control<QLabel>(dialog, u"透明标签1"_s)->text(), u"增强版"_s);
            QCOMPARE(control<QLabel>(dialog, u"透明标签1"_s)->geometry(), QRect(408, 40, 64, 32));
            QCOMPARE(control<QLabel>(dialog, u"透明标签2"_s)->text(), u"Quorvel\n开发组出品"_s);
            QCOMPARE(control<QLabel>(dialog, u"透明标签2"_s)->geometry(), QRect(24, 192, 72, 40));
            QCOMPARE(control<QLabel>(dialog, u"版本标签"_s)->text(), u"版本 2.02"_s);
            QVERIFY(!control<QLabel>(dialog, u"背景图片"_s)->pixmap().isNull());
            auto* ok = control<QPushButton>(dialog, u"关于关闭按钮"_s);
            QCOMPARE(ok->text(), u"确定"_s);
            QCOMPARE(ok->geometry(), QRect(344, 263, 93, 24));
            QTest::mouseClick(ok, Qt::LeftButton);
            QVERIFY(!dialog.isVisible());
        });
        menuItem(u"&A.关于"_s)->trigger();
        QVERIFY(step.ran());
        QCOMPARE(describeAll(desk->messages), QStringList());
    }
};

QTEST_MAIN(TestSettingsDialog)
#include "tst_settingsdialog.moc"
