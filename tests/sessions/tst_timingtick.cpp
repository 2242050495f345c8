#include "ScriptedMessages.h"
#include "TestDoubles.h"
#include "sessions/LimitWarnings.h"
#include "sessions/MachineTable.h"
#include "sessions/MachineTableModel.h"
#include "sessions/TimingTick.h"

#include <QBrush>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace quorvel;
using namespace Qt::StringLiterals;

namespace {

const QDate StartDay(2004, 3, 7);

MachineRow running(int number, QStringView state, const QString& limit = {})
{
    MachineRow row = MachineRow::idle(number);
    row.state = state.toString();
    row.startTime = u"09:05"_s;
    row.startDate = u"20040307"_s;
    row.elapsed = u"0:00"_s;
    row.amount = u"0"_s;
    if (state == SessionState::Limited) {
        row.limitMinutes = limit;
        row.deposit = u"10"_s;
    }
    return row;
}

} // namespace

class TestTimingTick : public QObject
{
    Q_OBJECT

    test::ManualClock clock{QDateTime(StartDay, QTime(9, 5))};
    test::RecordingSoundPlayer sound;
    test::ScriptedMessages messages;
    BillingSettings billing{2.0F, 60, u"1"_s};
    MachineTableModel table;
    std::unique_ptr<LimitWarnings> warnings;

    void tickAt(const QTime& time)
    {
        clock.set(QDateTime(StartDay, time));
        LimitAlarm alarm(sound, messages, ProgramPlaces::portable(u"/cafe"_s));
        TimingTick(table, clock, billing, alarm, *warnings);
    }

    // Machine 01 time-limited to 90 minutes from 09:05, warned at 10:31 with 4 minutes
    // left; 02 idle.
    void warnedAtFourMinutesLeft()
    {
        table.setRows({running(1, SessionState::Limited, u"90"_s), MachineRow::idle(2)});
        tickAt(QTime(10, 31));
        QCOMPARE(warnings->lines(), QStringList{u"01号机器还有4分钟到时间"_s});
        QCOMPARE(sound.played, QStringList{u"/cafe/wav/提醒.wav"_s});
    }

private slots:
    void init()
    {
        sound.played.clear();
        messages.clear();
        messages.onShow = nullptr;
        billing = BillingSettings{2.0F, 60, u"1"_s};
        warnings = std::make_unique<LimitWarnings>(table);
    }

    void timedRowsShowElapsedTimeAndAmount()
    {
        table.setRows({running(1, SessionState::Timed), MachineRow::idle(2)});
        tickAt(QTime(10, 25, 40));
        QCOMPARE(table.row(0).elapsed, u"1:20"_s);
        QCOMPARE(table.row(0).amount, u"2.6"_s);
        QCOMPARE(table.row(1), MachineRow::idle(2));
    }

    void aLimitReachedTurnsTheRowToCheckout()
    {
        table.setRows({running(1, SessionState::Limited, u"90"_s)});
        tickAt(QTime(10, 34, 59)); // r = 89
        QCOMPARE(table.row(0).state, u"限时"_s);
        QCOMPARE(table.row(0).elapsed, u"1:29"_s);
        QCOMPARE(table.row(0).amount, u"3"_s);
        QCOMPARE(sound.played, QStringList{u"/cafe/wav/提醒.wav"_s}); // a minute before

        tickAt(QTime(10, 35, 2)); // r = 90
        QCOMPARE(table.row(0).state, u"结帐"_s);
        QCOMPARE(table.row(0).amount, u"4"_s);
        QCOMPARE(table.row(0).elapsed, u"1:29"_s); // kept from the tick before
        QCOMPARE(sound.played, (QStringList{u"/cafe/wav/提醒.wav"_s, u"/cafe/wav/01号.wav"_s}));
        QCOMPARE(messages.shown().size(), 1);
        QCOMPARE(messages.shown().at(0).text, u"01号机器已经到时间，请结帐。"_s);
        QCOMPARE(messages.shown().at(0).title, u"信息："_s);
        QCOMPARE(messages.shown().at(0).icon, MessageIcon::Information);

        // Later ticks leave a checkout row alone.
        const MachineRow due = table.row(0);
        billing.ChargeMode = u"2"_s;
        tickAt(QTime(12, 0));
        QCOMPARE(table.row(0), due);
        QCOMPARE(messages.shown().size(), 1);
    }

    void aLimitThatIsNoNumberIsReachedAtOnce_data()
    {
        QTest::addColumn<QString>("limit");
        QTest::newRow("empty") << QString();
        QTest::newRow("text") << u"abc"_s;
    }
    void aLimitThatIsNoNumberIsReachedAtOnce()
    {
        QFETCH(QString, limit);
        QList<MachineRow> rows;
        for (int number = 1; number <= 6; ++number)
            rows.append(MachineRow::idle(number));
        rows.append(running(7, SessionState::Limited, limit));
        table.setRows(rows);
        tickAt(QTime(9, 5, 3));
        QCOMPARE(table.row(6).state, u"结帐"_s);
        QCOMPARE(messages.texts(), QStringList{u"07号机器已经到时间，请结帐。"_s});
    }

    void withoutAModeOnlyTheTimeAdvances()
    {
        billing.ChargeMode.clear();
        table.setRows(
            {running(1, SessionState::Timed), running(2, SessionState::Limited, u"600"_s)});
        tickAt(QTime(11, 0));
        QCOMPARE(table.row(0).elapsed, u"1:55"_s);
        QCOMPARE(table.row(0).amount, u"0"_s);
        QCOMPARE(table.row(1).elapsed, u"1:55"_s);
        QCOMPARE(table.row(1).amount, u"0"_s);
    }

    void aZeroUnitKeepsTheAmount()
    {
        billing.UnitMinutes = 0;
        table.setRows(
            {running(1, SessionState::Timed), running(2, SessionState::Limited, u"30"_s)});
        tickAt(QTime(10, 0));
        QCOMPARE(table.row(0).amount, u"0"_s);
        QCOMPARE(table.row(1).state, u"结帐"_s);
        QCOMPARE(table.row(1).amount, u"0"_s);
    }

    void aClockSetBackCountsAsNoTime()
    {
        table.setRows({running(1, SessionState::Timed)});
        tickAt(QTime(8, 0));
        QCOMPARE(table.row(0).elapsed, u"0:00"_s);
        QCOMPARE(table.row(0).amount, u"0"_s);
    }

    // An alarm's message does not wait: further ticks run while it is open, the row that
    // alarmed does not alarm again, another row reaching its limit raises its own message
    // and the timed row moves on.
    void ticksGoOnWhileAnAlarmIsOpen()
    {
        table.setRows({running(1, SessionState::Limited, u"30"_s), running(2, SessionState::Timed),
                       running(3, SessionState::Limited, u"40"_s)});
        tickAt(QTime(9, 35));
        tickAt(QTime(9, 40));
        QCOMPARE(table.row(1).elapsed, u"0:35"_s);
        tickAt(QTime(9, 45));
        tickAt(QTime(9, 46));

        QCOMPARE(messages.texts(), (QStringList{u"01号机器已经到时间，请结帐。"_s,
                                                u"03号机器已经到时间，请结帐。"_s}));
        QCOMPARE(messages.shown().at(1).openBefore, 1); // nobody has closed the first
        QVERIFY(!messages.shown().at(0).waits);
        // 03 was warned at 09:40, five minutes before its limit.
        QCOMPARE(sound.played, (QStringList{u"/cafe/wav/01号.wav"_s, u"/cafe/wav/提醒.wav"_s,
                                            u"/cafe/wav/03号.wav"_s}));
        QCOMPARE(table.row(1).elapsed, u"0:41"_s);
        QCOMPARE(table.row(1).amount, u"1.4"_s);
        QCOMPARE(table.row(2).state, u"结帐"_s);
    }

    // 01号 runs towards a limit of 90 minutes: the warning comes at 5 minutes left, once,
    // with one sound and nothing that waits; its minutes count down with the ticks, and
    // at the limit it gives way to the alarm.
    void aWarningComesOnceAndCountsDown()
    {
        table.setRows(
            {running(1, SessionState::Limited, u"90"_s), running(2, SessionState::Timed)});
        QSignalSpy changes(warnings.get(), &LimitWarnings::changed);
        tickAt(QTime(10, 29, 59)); // 84 minutes used, 6 left
        QCOMPARE(warnings->lines(), QStringList());
        QVERIFY(!table.isWarned(0));
        QCOMPARE(changes.count(), 0);

        tickAt(QTime(10, 30)); // 5 left
        QCOMPARE(warnings->lines(), QStringList{u"01号机器还有5分钟到时间"_s});
        QVERIFY(table.isWarned(0));
        QVERIFY(!table.isWarned(1));
        for (int column = 0; column < MachineColumnCount; ++column) {
            const QModelIndex cell = table.index(0, column);
            QCOMPARE(cell.data(Qt::BackgroundRole).value<QBrush>().color(),
                     MachineTableModel::WarningBackground);
            QCOMPARE(cell.data(Qt::ForegroundRole).value<QBrush>().color(),
                     MachineTableModel::WarningText);
        }
        QVERIFY(!table.index(1, 0).data(Qt::BackgroundRole).isValid());
        QCOMPARE(sound.played, QStringList{u"/cafe/wav/提醒.wav"_s});
        QCOMPARE(changes.count(), 1);

        tickAt(QTime(10, 30, 3)); // the same minute: nothing to tell
        QCOMPARE(changes.count(), 1);
        tickAt(QTime(10, 31, 3));
        QCOMPARE(warnings->lines(), QStringList{u"01号机器还有4分钟到时间"_s});
        QCOMPARE(changes.count(), 2);
        tickAt(QTime(10, 34, 59));
        QCOMPARE(warnings->lines(), QStringList{u"01号机器还有1分钟到时间"_s});
        QCOMPARE(sound.played.size(), 1);
        QVERIFY(messages.shown().isEmpty());

        tickAt(QTime(10, 35, 2)); // the limit
        QCOMPARE(table.row(0).state, u"结帐"_s);
        QCOMPARE(warnings->lines(), QStringList());
        QVERIFY(!table.isWarned(0));
        QCOMPARE(sound.played, (QStringList{u"/cafe/wav/提醒.wav"_s, u"/cafe/wav/01号.wav"_s}));
        QCOMPARE(messages.texts(), QStringList{u"01号机器已经到时间，请结帐。"_s});
    }

    // Which rows the setting warns: those with as many minutes left as it says or fewer,
    // a started minute counting as one; none at 0.
    void theSettingDecides_data()
    {
        QTest::addColumn<int>("setting");
        QTest::addColumn<QString>("limit");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("line"); // empty: no warning
        const QTime at89(10, 34);
        QTest::newRow("6 left at 5") << 5 << u"90"_s << QTime(10, 29) << QString();
        QTest::newRow("5 left at 5") << 5 << u"90"_s << QTime(10, 30) << u"5"_s;
        QTest::newRow("1 left at 1") << 1 << u"90"_s << at89 << u"1"_s;
        QTest::newRow("2 left at 1") << 1 << u"90"_s << QTime(10, 33) << QString();
        QTest::newRow("1 left at 0, the warning off") << 0 << u"90"_s << at89 << QString();
        QTest::newRow("60 left at 60") << 60 << u"120"_s << QTime(10, 5) << u"60"_s;
        QTest::newRow("half a minute left") << 5 << u"90.5"_s << QTime(10, 35) << u"1"_s;
    }
    void theSettingDecides()
    {
        QFETCH(int, setting);
        QFETCH(QString, limit);
        QFETCH(QTime, time);
        QFETCH(QString, line);
        warnings->setMinutes(setting);
        table.setRows({running(1, SessionState::Limited, limit)});
        tickAt(time);
        QCOMPARE(table.row(0).state, u"限时"_s);
        if (line.isEmpty()) {
            QCOMPARE(warnings->lines(), QStringList());
            QVERIFY(sound.played.isEmpty());
        } else {
            QCOMPARE(warnings->lines(), QStringList{u"01号机器还有"_s + line + u"分钟到时间"_s});
            QCOMPARE(sound.played, QStringList{u"/cafe/wav/提醒.wav"_s});
        }
    }

    // A top-up that moves the limit beyond the setting ends the warning at once; when the
    // new time runs down, the row is warned again, with its sound. A top-up that leaves
    // it within the setting keeps the warning, with its new minutes, and no new sound.
    void aTopUpEndsTheWarningUntilTheTimeRunsDownAgain()
    {
        warnedAtFourMinutesLeft();
        table.setCell(0, MachineColumn::LimitMinutes, u"150"_s);
        QCOMPARE(warnings->lines(), QStringList());
        QVERIFY(!table.isWarned(0));
        tickAt(QTime(10, 32));
        QCOMPARE(warnings->lines(), QStringList());

        tickAt(QTime(11, 30)); // 145 of 150 minutes
        QCOMPARE(warnings->lines(), QStringList{u"01号机器还有5分钟到时间"_s});
        QCOMPARE(sound.played, (QStringList{u"/cafe/wav/提醒.wav"_s, u"/cafe/wav/提醒.wav"_s}));

        tickAt(QTime(11, 32)); // 3 left; one minute more leaves 4, still within 5
        table.setCell(0, MachineColumn::LimitMinutes, u"151"_s);
        QCOMPARE(warnings->lines(), QStringList{u"01号机器还有4分钟到时间"_s});
        tickAt(QTime(11, 33));
        QCOMPARE(warnings->lines(), QStringList{u"01号机器还有3分钟到时间"_s});
        QCOMPARE(sound.played.size(), 2);
    }

    // A session that ends, turns "计时" or is cleared with the whole table takes its
    // warning with it at once, before the next tick.
    void theWarningEndsWithItsSession_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("checked out") << u"checked out"_s;
        QTest::newRow("changed to 计时") << u"timed"_s;
        QTest::newRow("the table cleared") << u"cleared"_s;
    }
    void theWarningEndsWithItsSession()
    {
        QFETCH(QString, change);
        warnedAtFourMinutesLeft();
        QSignalSpy changes(warnings.get(), &LimitWarnings::changed);
        if (change == u"checked out") {
            ClearRow(table, 0);
        } else if (change == u"timed") {
            table.setCell(0, MachineColumn::State, SessionState::Timed);
            table.setCell(0, MachineColumn::LimitMinutes, QString());
            table.setCell(0, MachineColumn::Deposit, QString());
        } else {
            table.setRows({MachineRow::idle(1), MachineRow::idle(2)});
        }
        QCOMPARE(warnings->lines(), QStringList());
        QVERIFY(!table.isWarned(0));
        QCOMPARE(changes.count(), 1);
        tickAt(QTime(10, 32));
        QCOMPARE(warnings->lines(), QStringList());
        QCOMPARE(sound.played.size(), 1);
    }

    // A session moved to another machine is warned there, under the new number, without
    // a second sound.
    void aMovedSessionKeepsItsWarningWithoutASecondSound()
    {
        warnedAtFourMinutesLeft();
        const MachineRow moved = table.row(0);
        for (const MachineColumn column :
             {MachineColumn::State, MachineColumn::StartTime, MachineColumn::Elapsed,
              MachineColumn::Amount, MachineColumn::LimitMinutes, MachineColumn::Deposit,
              MachineColumn::StartDate, MachineColumn::Remark})
            table.setCell(1, column, moved.cell(column));
        ClearRow(table, 0);
        QCOMPARE(warnings->lines(), QStringList());
        tickAt(QTime(10, 32));
        QCOMPARE(warnings->lines(), QStringList{u"02号机器还有3分钟到时间"_s});
        QVERIFY(table.isWarned(1));
        QVERIFY(!table.isWarned(0));
        QCOMPARE(sound.played.size(), 1);
    }

    // Rows that begin their warnings in the pass where another alarms stay quiet: the
    // alarm says more, and the warning's sound would cut it off.
    void anAlarmSilencesTheWarningsOfItsPass()
    {
        table.setRows({running(1, SessionState::Limited, u"60"_s),
                       running(2, SessionState::Limited, u"64"_s),
                       running(3, SessionState::Limited, u"63"_s)});
        tickAt(QTime(10, 5)); // 60 minutes used: 01 alarms, 02 and 03 begin their warnings
        QCOMPARE(warnings->lines(),
                 (QStringList{u"02号机器还有4分钟到时间"_s, u"03号机器还有3分钟到时间"_s}));
        QCOMPARE(sound.played, QStringList{u"/cafe/wav/01号.wav"_s});
    }
};

QTEST_GUILESS_MAIN(TestTimingTick)
#include "tst_timingtick.moc"
