/*
 * Drives SessionChanges (switching machines, changing billing, adding time, showing remaining
 * time, editing remarks) and SessionCommands through their modal dialogs. Each ModalStep callback
 * fills in controls found by object name and presses buttons, while ScriptedMessages records
 * message boxes whose answers are queued in advance. init saves five machines with fixed rows;
 * most tests then compare the live table with storedRows, which restores from the timing file
 * through a separate reader, so a command must both change the table and save it. The clock is
 * fixed at Now, and tariffs are written to the settings file. cleanup destroys the objects and
 * checks that no window was left open.
 */
#include "ScriptedMessages.h"
#include "SessionTestBase.h"
#include "TestDoubles.h"
#include "TestProgramDir.h"
#include "Typing.h"
#include "sessions/LimitWarnings.h"
#include "sessions/MachineTable.h"
#include "sessions/MachineTableModel.h"
#include "sessions/SessionChanges.h"
#include "sessions/SessionCommands.h"
#include "sessions/TimingTick.h"
#include "storage/DatabaseSchemas.h"
#include "storage/RecordStores.h"
#include "storage/SettingsFile.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

using namespace quorvel;
using namespace Qt::StringLiterals;

using test::control;
using test::ModalStep;

namespace {

// 2004-03-07 at 11:00. Rows started at 09:05 with a 120-minute limit reach that limit at 11:05,
// which the add-time test relies on.
const QDateTime Now(QDate(2004, 3, 7), QTime(11, 0));

void click(const QDialog& dialog, const QString& button)
{
    control<QAbstractButton>(dialog, button)->click();
}

void typeInto(const QDialog& dialog, const QString& box, const QString& text)
{
    // A line edit is cleared and typed into key by key; any other box is taken as a combo box and
    // typed into through typeIntoDropDown.
    if (auto* edit = dialog.findChild<QLineEdit*>(box)) {
        edit->clear();
        QTest::keyClicks(edit, text);
    } else {
        test::typeIntoDropDown(control<QComboBox>(dialog, box), text);
    }
}

// How the operator enters text into the remark box: letters from the keyboard, anything
// else through the input method; "\b" is the backspace key.
void typeRemark(QPlainTextEdit* editor, const QString& input)
{
    // A single ASCII character is sent as a key click. Anything longer, or any non-ASCII text, is
    // committed through one QInputMethodEvent and arrives as a single edit, which the test of an
    // input refused whole depends on.
    if (input == u"\b") {
        QTest::keyClick(editor, Qt::Key_Backspace);
    } else if (input.size() == 1 && input[0].unicode() < 0x80) {
        QTest::keyClicks(editor, input);
    } else {
        QInputMethodEvent commit;
        commit.setCommitString(input);
        QApplication::sendEvent(editor, &commit);
    }
}

QString information(const QString& text)
{
    // Builds the same "title|text" form that shownBoxes produces, with the title "信息：".
    return u"信息：|"_s + text;
}

QStringList shownBoxes(const test::ScriptedMessages& messages)
{
    QStringList result;
    for (const test::ScriptedMessages::Shown& box : messages.shown()) {
        // Every box of these commands is an information box with OK.
        const bool plain =
            box.icon == MessageIcon::Information && box.buttons == MessageButtons::Ok;
        result.append(plain ? QString(box.title + u'|' + box.text)
                            : u"unexpected box: "_s + box.text);
    }
    return result;
}

} // namespace

class TestSessionChanges : public test::SessionTestBase
{
    Q_OBJECT

    std::unique_ptr<SettingsFile> settings;
    std::unique_ptr<SessionChanges> changes;
    std::unique_ptr<SessionCommands> commands;

public:
    // The base class is built with Now, the same time that init sets on the clock.
    TestSessionChanges() : SessionTestBase(Now) {}

private:
    // Unprotected: the pass phrase plays no part here.
    [[nodiscard]] bool createDatabases()
    {
        // Both databases are created and opened with empty key arguments, one after another; the
        // && chain stops at the first failure.
        const QString timing = dir->filePath(TimingTable::fileName());
        const QString ledger = dir->filePath(Ledger::fileName());
        return stores->createTiming(timing, {}) && stores->openTiming(timing, {}) &&
               stores->createLedger(ledger, {}) && stores->openLedger(ledger, {});
    }

    // The table as the next start restores it from the timing database.
    [[nodiscard]] QList<MachineRow> storedRows() const
    {
        // A reader separate from the test's stores. The row count comes from the live table, so
        // both lists have the same length.
        RecordStores reader;
        if (!reader.openTiming(dir->filePath(TimingTable::fileName()), {}))
            return {};
        MachineTableModel restored;
        RestoreMachineTable(restored, reader.timing(), table->rowCount());
        return restored.rows();
    }

private slots:
    void init()
    {
        prepareDirectory();
        settings = std::make_unique<SettingsFile>(programDir);
        QVERIFY(createDatabases());
        // The five machines are reset and saved before rows 1 to 3 are filled in, so every row has
        // a record.
        QVERIFY(ResetMachineRecords(*table, stores->timing(), 5));
        // 01 and 05 idle, 02 time-limited with a remark, 03 timed, 04 past its limit.
        table->setRow(1, {u"02号"_s, u"限时"_s, u"09:05"_s, u"1:05"_s, u"3"_s, u"120"_s, u"10.5"_s,
                          u"20040307"_s, u"靠窗"_s});
        table->setRow(2, {u"03号"_s, u"计时"_s, u"09:25"_s, u"1:35"_s, u"5"_s, QString(), QString(),
                          u"20040307"_s, QString()});
        // Row 3 has a 90-minute limit with 1:29 used, leaving the 1 minute that remainingTime
        // expects.
        table->setRow(3, {u"04号"_s, u"结帐"_s, u"09:05"_s, u"1:29"_s, u"4"_s, u"90"_s, u"10"_s,
                          u"20040307"_s, QString()});
        QVERIFY(SaveMachineTable(*table, stores->timing()));

        // The shared doubles are reset before changes and commands are built from services().
        messages.clear();
        messages.onShow = nullptr;
        clock.set(Now);
        skins.colour = QColor(0x3a, 0x6e, 0xa5);
        idleStatusUpdates = 0;
        changes = std::make_unique<SessionChanges>(services(), *settings);
        commands = std::make_unique<SessionCommands>(services());
    }

    // changes and commands are destroyed before the stores, then the test checks that no window
    // was left open.
    void cleanup()
    {
        changes.reset();
        commands.reset();
        stores.reset();
        test::verifyNoWindowLeftOpen();
    }

    // ---- "换机"

    // The eight session columns move, the label stays with each machine, the source is
    // freed, and the idle count is left alone: it has not changed.
    void switchingMovesTheSession_data()
    {
        QTest::addColumn<int>("source");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("target");
        QTest::newRow("time-limited, with remark, to 05") << 1 << u"05"_s << 4;
        QTest::newRow("timed to 1") << 2 << u"1"_s << 0;
        QTest::newRow("past its limit to 5") << 3 << u"5"_s << 4;
    }
    void switchingMovesTheSession()
    {
        QFETCH(int, source);
        QFETCH(QString, typed);
        QFETCH(int, target);
        // The expected row is the source's content under the target's label; the target is a row
        // index, so typing "05" targets row 4, labelled "05号".
        MachineRow moved = table->row(source);
        moved.machine = MachineLabel(target + 1);

        ModalStep step([&](QDialog& dialog) {
            QCOMPARE(dialog.windowTitle(), u"换机"_s);
            typeInto(dialog, u"换到编辑框"_s, typed);
            click(dialog, u"确定按钮"_s);
        });
        changes->SwitchMachine(source, nullptr);

        QVERIFY(step.ran());
        QVERIFY(!step.leftOpen());
        QCOMPARE(shownBoxes(messages), QStringList());
        QCOMPARE(table->row(target), moved);
        QCOMPARE(table->row(source), MachineRow::idle(source + 1));
        QCOMPARE(storedRows(), table->rows());
        // A switch frees one machine and takes another, so the idle count stays the same and no
        // status update is sent.
        QCOMPARE(idleStatusUpdates, 0);
    }

    void switchingNeedsAnIdleTarget_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("boxes");
        // Every refusal shows the same box: "2" is the source's own machine (row 1), "03" is busy,
        // and "6" lies beyond the five machines. Cancelling shows nothing.
        const QStringList refused{information(u"非空余机器！"_s)};
        QTest::newRow("busy") << u"03"_s << u"确定按钮"_s << refused;
        QTest::newRow("its own number") << u"2"_s << u"确定按钮"_s << refused;
        QTest::newRow("machine 0") << u"0"_s << u"确定按钮"_s << refused;
        QTest::newRow("not a number") << u"abc"_s << u"确定按钮"_s << refused;
        QTest::newRow("empty") << QString() << u"确定按钮"_s << refused;
        QTest::newRow("beyond the last machine") << u"6"_s << u"确定按钮"_s << refused;
        QTest::newRow("cancelled") << u"05"_s << u"取消按钮"_s << QStringList();
    }
    void switchingNeedsAnIdleTarget()
    {
        QFETCH(QString, typed);
        QFETCH(QString, button);
        QFETCH(QStringList, boxes);
        const QList<MachineRow> before = table->rows();
        ModalStep step([&](QDialog& dialog) {
            typeInto(dialog, u"换到编辑框"_s, typed);
            click(dialog, button);
        });
        // Queues an OK answer for each expected box, in order.
        test::expectOkBoxes(messages, boxes);
        changes->SwitchMachine(1, nullptr);
        QVERIFY(step.ran());
        QVERIFY(!step.leftOpen());
        QCOMPARE(shownBoxes(messages), boxes);
        QCOMPARE(table->rows(), before);
        QCOMPARE(storedRows(), before);
    }

    void switchingAMachineWithoutSessionOpensNoDialog_data()
    {
        QTest::addColumn<int>("row");
        QTest::newRow("idle") << 0;
        QTest::newRow("no current row") << -1;
    }
    void switchingAMachineWithoutSessionOpensNoDialog()
    {
        QFETCH(int, row);
        const QList<MachineRow> before = table->rows();
        ModalStep step([](QDialog&) {});
        // Answers the one expected box in advance; a row of -1 means there is no current row.
        messages.answerNext(MessageAnswer::Ok);
        changes->SwitchMachine(row, nullptr);
        QVERIFY(!step.ran());
        QCOMPARE(shownBoxes(messages), QStringList{information(u"机器没有计时！"_s)});
        QCOMPARE(table->rows(), before);
    }

    // ---- "转换计费方式"

    // The other kind is offered; picking a radio afterwards changes no box.
    void changingBillingOffersTheOtherKind_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("offered");
        QTest::addColumn<QString>("other");
        QTest::addColumn<bool>("boxesEnabled");
        // A timed row offers "限时" with both boxes enabled; a time-limited row offers "计时" with
        // them disabled. Clicking the other radio leaves the enabled state as it was.
        QTest::newRow("timed") << 2 << u"限时单选框"_s << u"计时单选框"_s << true;
        QTest::newRow("time-limited") << 1 << u"计时单选框"_s << u"限时单选框"_s << false;
    }
    void changingBillingOffersTheOtherKind()
    {
        QFETCH(int, row);
        QFETCH(QString, offered);
        QFETCH(QString, other);
        QFETCH(bool, boxesEnabled);
        const QList<MachineRow> before = table->rows();
        // True only when both the deposit box and the limit box have the given enabled state.
        const auto boxesAre = [](const QDialog& dialog, bool enabled) {
            return control<QComboBox>(dialog, u"押金编辑框"_s)->isEnabled() == enabled &&
                   control<QComboBox>(dialog, u"限时编辑框"_s)->isEnabled() == enabled;
        };
        ModalStep step([&](QDialog& dialog) {
            QCOMPARE(dialog.windowTitle(), u"转换计费方式"_s);
            QVERIFY(control<QAbstractButton>(dialog, offered)->isChecked());
            QVERIFY(!control<QAbstractButton>(dialog, other)->isChecked());
            QVERIFY(boxesAre(dialog, boxesEnabled));
            click(dialog, other);
            QVERIFY(!control<QAbstractButton>(dialog, offered)->isChecked());
            QVERIFY(boxesAre(dialog, boxesEnabled));
            click(dialog, u"取消按钮"_s);
        });
        changes->ChangeBilling(row, nullptr);
        QVERIFY(step.ran());
        QVERIFY(!step.leftOpen());
        QCOMPARE(table->rows(), before);
    }

    void changingBillingNeedsARunningSession_data()
    {
        QTest::addColumn<int>("row");
        QTest::newRow("idle") << 0;
        QTest::newRow("past its limit") << 3;
        QTest::newRow("no row") << -1;
    }
    void changingBillingNeedsARunningSession()
    {
        QFETCH(int, row);
        const QList<MachineRow> before = table->rows();
        ModalStep step([](QDialog&) {});
        messages.answerNext(MessageAnswer::Ok);
        changes->ChangeBilling(row, nullptr);
        QVERIFY(!step.ran());
        QCOMPARE(shownBoxes(messages), QStringList{information(u"非计时或限时机器！"_s)});
        QCOMPARE(table->rows(), before);
    }

    // A new limit must lie beyond the minutes used; a refusal keeps the dialog open. The
    // limit is the integer part of hours × 60, the deposit is taken as typed.
    void aTimedSessionBecomesTimeLimited_data()
    {
        QTest::addColumn<QString>("elapsed");
        QTest::addColumn<QString>("hours");
        QTest::addColumn<QString>("deposit");
        QTest::addColumn<QString>("limit"); // empty: refused

        // With 95 minutes used, 1 hour gives a limit of 60 and is refused, while 2 hours gives
        // 120. With 60 used, a 60 limit is refused because the limit must lie beyond the minutes
        // used, while 59 used with 60 passes. 0.7 hours gives 42.
        QTest::newRow("95 minutes, 1 hour") << u"1:35"_s << u"1"_s << u"10"_s << QString();
        QTest::newRow("95 minutes, 2 hours") << u"1:35"_s << u"2"_s << u"10"_s << u"120"_s;
        QTest::newRow("60 minutes, 1 hour") << u"1:00"_s << u"1"_s << u"10"_s << QString();
        QTest::newRow("59 minutes, 1 hour") << u"0:59"_s << u"1"_s << u"10"_s << u"60"_s;
        QTest::newRow("89 minutes, 1.5 hours") << u"1:29"_s << u"1.5"_s << u"5"_s << u"90"_s;
        QTest::newRow("0.7 hours") << u"0:10"_s << u"0.7"_s << u"4"_s << u"42"_s;
        QTest::newRow("no hours") << u"0:00"_s << QString() << u"10"_s << QString();
        QTest::newRow("empty deposit") << u"0:10"_s << u"3"_s << QString() << u"180"_s;
        QTest::newRow("deposit not a number") << u"0:10"_s << u"3"_s << u"十元"_s << u"180"_s;
        // Typed texts that begin a preset ("2" of "20", "1" of "10") stay as typed.
        QTest::newRow("typed 2 yuan, 1 hour") << u"0:10"_s << u"1"_s << u"2"_s << u"60"_s;
        QTest::newRow("typed 1 yuan") << u"0:10"_s << u"3"_s << u"1"_s << u"180"_s;
    }
    void aTimedSessionBecomesTimeLimited()
    {
        QFETCH(QString, elapsed);
        QFETCH(QString, hours);
        QFETCH(QString, deposit);
        QFETCH(QString, limit);
        // The elapsed time is saved first, so the model and the file agree before the dialog
        // opens.
        table->setCell(2, MachineColumn::Elapsed, elapsed);
        QVERIFY(SaveMachineTable(*table, stores->timing()));
        const QList<MachineRow> before = table->rows();

        ModalStep step([&](QDialog& dialog) {
            typeInto(dialog, u"限时编辑框"_s, hours);
            typeInto(dialog, u"押金编辑框"_s, deposit);
            click(dialog, u"更改按钮"_s);
        });
        // A refusal shows one box; it is answered with OK in advance.
        if (limit.isEmpty())
            messages.answerNext(MessageAnswer::Ok); // 押金时间小于当前时间！
        changes->ChangeBilling(2, nullptr);
        QVERIFY(step.ran());

        if (limit.isEmpty()) {
            QVERIFY(step.leftOpen());
            QCOMPARE(shownBoxes(messages), QStringList{information(u"押金时间小于当前时间！"_s)});
            QCOMPARE(table->rows(), before);
            QCOMPARE(storedRows(), before);
            return;
        }
        MachineRow expected = before.at(2); // start, elapsed and amount go on
        expected.state = u"限时"_s;
        expected.limitMinutes = limit;
        expected.deposit = deposit;
        QVERIFY(!step.leftOpen());
        QCOMPARE(shownBoxes(messages), QStringList());
        QCOMPARE(table->row(2), expected);
        QCOMPARE(storedRows(), table->rows());
    }

    void aRefusedLimitCanBeCorrected()
    {
        // Both attempts run inside a single dialog: after the refusal the dialog must stay
        // visible, and 2 hours then gives a limit of 120.
        ModalStep step([&](QDialog& dialog) {
            typeInto(dialog, u"限时编辑框"_s, u"1"_s);
            click(dialog, u"更改按钮"_s);
            QVERIFY(dialog.isVisible());
            typeInto(dialog, u"限时编辑框"_s, u"2"_s);
            click(dialog, u"更改按钮"_s);
        });
        messages.answerNext(MessageAnswer::Ok);
        changes->ChangeBilling(2, nullptr);
        QVERIFY(!step.leftOpen());
        QCOMPARE(shownBoxes(messages), QStringList{information(u"押金时间小于当前时间！"_s)});
        QCOMPARE(table->row(2).limitMinutes, u"120"_s);
    }

    void aTimeLimitedSessionBecomesTimed()
    {
        // Switching to timed clears both the limit and the deposit and keeps the other fields.
        MachineRow expected = table->row(1);
        expected.state = u"计时"_s;
        expected.limitMinutes.clear();
        expected.deposit.clear();
        ModalStep step([](QDialog& dialog) { click(dialog, u"更改按钮"_s); });
        changes->ChangeBilling(1, nullptr);
        QVERIFY(!step.leftOpen());
        QCOMPARE(table->row(1), expected);
        QCOMPARE(storedRows(), table->rows());
    }

    // ---- "增加时间"

    // The old deposit keeps its fraction (it is the customer's money); the old limit counts
    // in whole minutes. The close box adds nothing.
    void addingTimeTopsUpDepositAndLimit_data()
    {
        QTest::addColumn<QString>("deposit");
        QTest::addColumn<QString>("limit");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("hours");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("newDeposit");
        QTest::addColumn<QString>("newLimit");

        // 10.5 + 5 = 15.5 and 120 + 60 = 180. In the second row, 120.7 drops to 120 and 0.5 hours
        // adds 30, giving 150, while 10 + 2.5 = 12.5.
        QTest::newRow("10.5 + 5, 120 + 1 hour")
            << u"10.5"_s << u"120"_s << u"5"_s << u"1"_s << true << u"15.5"_s << u"180"_s;
        QTest::newRow("fraction of the old limit dropped")
            << u"10"_s << u"120.7"_s << u"2.5"_s << u"0.5"_s << true << u"12.5"_s << u"150"_s;
        QTest::newRow("typed 1 yuan and 1 hour")
            << u"10.5"_s << u"120"_s << u"1"_s << u"1"_s << true << u"11.5"_s << u"180"_s;
        QTest::newRow("typed 2 yuan")
            << u"10"_s << u"120"_s << u"2"_s << QString() << true << u"12"_s << u"120"_s;
        QTest::newRow("empty boxes add nothing")
            << u"10.5"_s << u"120"_s << QString() << QString() << true << u"10.5"_s << u"120"_s;
        QTest::newRow("closed by its close box")
            << u"10.5"_s << u"120"_s << u"5"_s << u"1"_s << false << u"10.5"_s << u"120"_s;
    }
    void addingTimeTopsUpDepositAndLimit()
    {
        QFETCH(QString, deposit);
        QFETCH(QString, limit);
        QFETCH(QString, amount);
        QFETCH(QString, hours);
        QFETCH(bool, confirm);
        QFETCH(QString, newDeposit);
        QFETCH(QString, newLimit);
        // Deposit and limit are saved first, so the expected row and the stored row start out
        // equal.
        table->setCell(1, MachineColumn::Deposit, deposit);
        table->setCell(1, MachineColumn::LimitMinutes, limit);
        QVERIFY(SaveMachineTable(*table, stores->timing()));
        MachineRow expected = table->row(1);
        expected.deposit = newDeposit;
        expected.limitMinutes = newLimit;

        ModalStep step([&](QDialog& dialog) {
            QCOMPARE(dialog.windowTitle(), u"增加时间"_s);
            typeInto(dialog, u"金额编辑框"_s, amount);
            typeInto(dialog, u"小时编辑框"_s, hours);
            if (confirm)
                click(dialog, u"确定按钮"_s);
            else
                dialog.close();
        });
        changes->AddTime(1, nullptr);
        QVERIFY(step.ran());
        QVERIFY(!step.leftOpen());
        QCOMPARE(table->row(1), expected);
        QCOMPARE(storedRows(), table->rows());
    }

    void addingTimeNeedsATimeLimitedSession_data()
    {
        QTest::addColumn<int>("row");
        QTest::newRow("idle") << 0;
        QTest::newRow("timed") << 2;
        QTest::newRow("past its limit") << 3;
    }
    void addingTimeNeedsATimeLimitedSession()
    {
        QFETCH(int, row);
        const QList<MachineRow> before = table->rows();
        ModalStep step([](QDialog&) {});
        messages.answerNext(MessageAnswer::Ok);
        changes->AddTime(row, nullptr);
        QVERIFY(!step.ran());
        QCOMPARE(shownBoxes(messages), QStringList{information(u"非限时机器！"_s)});
        QCOMPARE(table->rows(), before);
    }

    // The tariff is read again before the dialog opens; a limit reached while it is open
    // turns the row "结帐", and the row still takes the money and minutes.
    void aLimitReachedWhileAddingTimeStillTakesTheTopUp()
    {
        // The tariff is written before AddTime opens its dialog, and the expected amount of 4
        // shows that the tick used this new tariff.
        QVERIFY(settings->WriteSetting(u"费率"_s, u"最小费率"_s, u"2"_s));
        QVERIFY(settings->WriteSetting(u"费率"_s, u"最小时间"_s, u"60"_s));
        QVERIFY(settings->WriteSetting(u"费率"_s, u"类型"_s, u"1"_s));
        table->setCell(1, MachineColumn::Deposit, u"10"_s);

        ModalStep step([&](QDialog& dialog) {
            // 09:05 + 120 minutes: the limit is reached at 11:05.
            clock.set(Now.addSecs(6 * 60));
            LimitAlarm alarm(sound, messages, places);
            LimitWarnings warnings(*table);
            TimingTick(*table, clock, settings->BillingSettings, alarm, warnings);
            QCOMPARE(table->row(1).state, u"结帐"_s);
            QCOMPARE(table->row(1).amount, u"4"_s); // two started hours at 2 yuan: the new tariff
            typeInto(dialog, u"金额编辑框"_s, u"5"_s);
            typeInto(dialog, u"小时编辑框"_s, u"1"_s);
            click(dialog, u"确定按钮"_s);
        });
        changes->AddTime(1, nullptr);

        QVERIFY(step.ran());
        QVERIFY(!step.leftOpen());
        QCOMPARE(shownBoxes(messages), QStringList{information(u"02号机器已经到时间，请结帐。"_s)});
        const MachineRow& row = table->row(1);
        QCOMPARE(row.state, u"结帐"_s);
        // After OK, the row is still "结帐" but the deposit is 10 + 5 = 15 and the limit is 120 + 60
        // = 180.
        QCOMPARE(row.deposit, u"15"_s);
        QCOMPARE(row.limitMinutes, u"180"_s);
        QCOMPARE(storedRows(), table->rows());
    }

    // ---- "剩余"

    void remainingTime_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("text");
        // A 120-minute limit with 65 minutes used leaves 55 minutes.
        QTest::newRow("limit 120, used 1:05") << 1 << u"该机器还剩：55分钟"_s;
        QTest::newRow("past its limit") << 3 << u"该机器还剩：1分钟"_s;
        QTest::newRow("timed") << 2 << u"该机器是计时上机，没有限时。"_s;
        QTest::newRow("idle") << 0 << u"该机器没有剩余时间！"_s;
        QTest::newRow("no row") << -1 << u"该机器没有剩余时间！"_s;
    }
    void remainingTime()
    {
        QFETCH(int, row);
        QFETCH(QString, text);
        messages.answerNext(MessageAnswer::Ok);
        changes->ShowRemaining(row);
        QCOMPARE(shownBoxes(messages), QStringList{information(text)});
    }

    // ---- Remarks

    // A remark typed on an idle machine stays through the start of a session, moves with
    // a switch, survives a restart and goes at check-out.
    void aRemarkLivesWithItsSession()
    {
        ModalStep edit([](QDialog& dialog) {
            QCOMPARE(dialog.windowTitle(), u"修改/查看"_s);
            typeRemark(control<QPlainTextEdit>(dialog, u"备注编辑框"_s), u"老顾客"_s);
            click(dialog, u"确定按钮"_s);
        });
        // Both the clicked row and the list row are 0, so the remark is written to machine 01.
        changes->EditRemark(0, 0, nullptr);
        QVERIFY(!edit.leftOpen());
        QCOMPARE(table->row(0).remark, u"老顾客"_s);
        QCOMPARE(storedRows(), table->rows());

        commands->StartSession(NewSession{u"01"_s, true, false, {}, {}});
        QCOMPARE(table->row(0).state, u"计时"_s);
        QCOMPARE(table->row(0).remark, u"老顾客"_s);

        ModalStep move([](QDialog& dialog) {
            typeInto(dialog, u"换到编辑框"_s, u"5"_s);
            click(dialog, u"确定按钮"_s);
        });
        // After the switch to machine 5, row 0's remark is empty and row 4 holds it in the file.
        changes->SwitchMachine(0, nullptr);
        QCOMPARE(table->row(0).remark, QString());
        QCOMPARE(storedRows().value(4).remark, u"老顾客"_s);

        ModalStep checkout([](QDialog& dialog) { click(dialog, u"确认下机按钮"_s); });
        // The confirmation is answered Yes in advance, and the checkout dialog's confirm button is
        // pressed. Checking out frees row 4 and drops its remark.
        messages.answerNext(MessageAnswer::Yes); // 确认下机？
        commands->EndSession(u"05"_s, 4, table->row(4).remark, nullptr);
        QVERIFY(checkout.ran());
        QCOMPARE(test::describeAll(messages),
                 QStringList{test::describe(MessageIcon::Information, u"确认"_s, u"确认下机？"_s,
                                            MessageButtons::YesNo)});
        QCOMPARE(table->row(4), MachineRow::idle(5));
        QCOMPARE(storedRows(), table->rows());
    }

    // The dialog shows the remark of the row clicked last and stores into the list's
    // current row; the close box discards the edit.
    void editingARemark_data()
    {
        QTest::addColumn<int>("listRow");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QStringList>("remarks"); // rows 1 and 2 afterwards
        // The dialog always shows row 1's remark "靠窗" but stores into listRow; with listRow 2, row
        // 1 keeps "靠窗" and row 2 gets "换键盘".
        QTest::newRow("same row") << 1 << true << QStringList{u"换键盘"_s, QString()};
        QTest::newRow("list on another row") << 2 << true << QStringList{u"靠窗"_s, u"换键盘"_s};
        QTest::newRow("closed by its close box") << 1 << false << QStringList{u"靠窗"_s, QString()};
    }
    void editingARemark()
    {
        QFETCH(int, listRow);
        QFETCH(bool, confirm);
        QFETCH(QStringList, remarks);
        ModalStep step([&](QDialog& dialog) {
            auto* editor = control<QPlainTextEdit>(dialog, u"备注编辑框"_s);
            QCOMPARE(editor->toPlainText(), u"靠窗"_s);
            editor->setPlainText(u"换键盘"_s);
            if (confirm)
                click(dialog, u"确定按钮"_s);
            else
                dialog.close();
        });
        changes->EditRemark(1, listRow, nullptr);
        QVERIFY(!step.leftOpen());
        QCOMPARE((QStringList{table->row(1).remark, table->row(2).remark}), remarks);
        QCOMPARE(storedRows(), table->rows());
    }

    // Clearing saves the whole table even when there was no remark to clear.
    void clearingARemarkSavesTheTable_data()
    {
        QTest::addColumn<int>("row");
        QTest::newRow("with a remark") << 1;
        QTest::newRow("without one") << 2;
    }
    void clearingARemarkSavesTheTable()
    {
        QFETCH(int, row);
        // An unsaved elapsed change on row 3: the file matching the table afterwards shows that
        // ClearRemark saved every row.
        table->setCell(3, MachineColumn::Elapsed, u"1:30"_s); // a tick, not yet saved
        changes->ClearRemark(row);
        QCOMPARE(table->row(row).remark, QString());
        QCOMPARE(shownBoxes(messages), QStringList());
        QCOMPARE(storedRows(), table->rows());
    }

    // The remark's database field holds 128 bytes of GBK text: input beyond is refused as
    // it is typed, and so is a character GBK cannot hold.
    void aRemarkHoldsAtMost128GbkBytes_data()
    {
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QStringList>("inputs");
        QTest::addColumn<QString>("expected");

        const auto repeated = [](const QString& text, int count) {
            QStringList inputs;
            for (int i = 0; i < count; ++i)
                inputs.append(text);
            return inputs;
        };
        const QString hanzi = u"汉"_s;
        // In GBK a Chinese character takes 2 bytes and a letter 1: 64 × 2 = 128. With 63
        // characters (126 bytes), "a" makes 127, "汉" would make 129 and is refused, "b" makes 128,
        // and "c" is refused.
        QTest::newRow("64 Chinese characters, not 65")
            << QString() << repeated(hanzi, 65) << hanzi.repeated(64);
        QTest::newRow("128 letters, not 129")
            << QString() << repeated(u"a"_s, 129) << u"a"_s.repeated(128);
        QTest::newRow("a letter fits where a Chinese character does not")
            << hanzi.repeated(63) << QStringList{u"a"_s, hanzi, u"b"_s, u"c"_s}
            << hanzi.repeated(63) + u"ab"_s;
        QTest::newRow("characters GBK cannot hold")
            << QString() << QStringList{u"a"_s, u"😀"_s, u"한"_s, u"b"_s} << u"ab"_s;
        // 120 letters plus 5 characters would come to 130 bytes, so the whole commit is refused. A
        // stored 130-letter remark can lose a letter to 129, but "汉" would bring it to 131 and is
        // refused.
        QTest::newRow("an input crossing the limit is refused whole")
            << u"a"_s.repeated(120) << QStringList{hanzi.repeated(5)} << u"a"_s.repeated(120);
        QTest::newRow("a remark stored too long can be shortened")
            << u"a"_s.repeated(130) << QStringList{u"\b"_s, hanzi} << u"a"_s.repeated(129);
    }
    void aRemarkHoldsAtMost128GbkBytes()
    {
        QFETCH(QString, initial);
        QFETCH(QStringList, inputs);
        QFETCH(QString, expected);
        table->setCell(1, MachineColumn::Remark, initial);
        ModalStep step([&](QDialog& dialog) {
            auto* editor = control<QPlainTextEdit>(dialog, u"备注编辑框"_s);
            for (const QString& input : inputs)
                typeRemark(editor, input);
            QCOMPARE(editor->toPlainText(), expected);
            // Undo takes back whole edits and never brings a refused one back.
            editor->undo();
            editor->redo();
            QCOMPARE(editor->toPlainText(), expected);
            click(dialog, u"确定按钮"_s);
        });
        changes->EditRemark(1, 1, nullptr);
        QVERIFY(!step.leftOpen());
        QCOMPARE(table->row(1).remark, expected);
    }

    // ---- Colours

    // Three dialogs take the skin's colour when created: the window, its labels and radio
    // buttons, but not the divider line. The remark dialog keeps its own colours.
    void dialogsTakeTheSkinColour_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("painted"); // "" is the window
        QTest::addColumn<QStringList>("unpainted");
        QTest::newRow("换机") << u"switch"_s << QStringList{QString(), u"换到标签"_s}
                              << QStringList{u"分隔线"_s, u"换到编辑框"_s};
        QTest::newRow("转换计费方式")
            << u"billing"_s
            << QStringList{QString(),         u"限时单选框"_s, u"计时单选框"_s,  u"押金标签"_s,
                           u"押金单位标签"_s, u"限时标签"_s,   u"限时单位标签"_s}
            << QStringList{u"分隔线"_s};
        QTest::newRow("增加时间") << u"addTime"_s
                                  << QStringList{QString(), u"金额标签"_s, u"金额单位标签"_s,
                                                 u"小时标签"_s, u"小时单位标签"_s}
                                  << QStringList();
        QTest::newRow("修改/查看")
            << u"remark"_s << QStringList() << QStringList{QString(), u"备注编辑框"_s};
    }
    void dialogsTakeTheSkinColour()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, painted);
        QFETCH(QStringList, unpainted);
        const QColor colour = skins.colour;
        // What the screen shows: a pixel inside the widget's own background.
        const auto shows = [&](const QDialog& dialog, const QString& name) {
            QWidget* widget =
                name.isEmpty() ? const_cast<QDialog*>(&dialog) : control<QWidget>(dialog, name);
            const QImage image = widget->grab().toImage();
            return image.pixelColor(image.width() - 1, 0) == colour;
        };
        ModalStep step([&](QDialog& dialog) {
            for (const QString& name : painted)
                QVERIFY2(shows(dialog, name), qPrintable(name));
            for (const QString& name : unpainted)
                QVERIFY2(!shows(dialog, name), qPrintable(name));
        });
        // Every command runs on row 1, the time-limited session, so each of the four dialogs
        // opens.
        if (command == u"switch")
            changes->SwitchMachine(1, nullptr);
        else if (command == u"billing")
            changes->ChangeBilling(1, nullptr);
        else if (command == u"addTime")
            changes->AddTime(1, nullptr);
        else
            changes->EditRemark(1, 1, nullptr);
        QVERIFY(step.ran());
    }
};

QTEST_MAIN(TestSessionChanges)
#include "tst_sessionchanges.moc"
