#include "ScriptedMessages.h"
#include "TestDoubles.h"
#include "sessions/MachineTableModel.h"
#include "sessions/TimingTick.h"

#include <QTest>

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

    void tickAt(const QTime& time)
    {
        clock.set(QDateTime(StartDay, time));
        LimitAlarm alarm(sound, messages, ProgramPlaces::portable(u"/cafe"_s));
        TimingTick(table, clock, billing, alarm);
    }

private slots:
    void init()
    {
        sound.played.clear();
        messages.clear();
        messages.onShow = nullptr;
        billing = BillingSettings{2.0F, 60, u"1"_s};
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
        QVERIFY(sound.played.isEmpty());

        tickAt(QTime(10, 35, 2)); // r = 90
        QCOMPARE(table.row(0).state, u"结帐"_s);
        QCOMPARE(table.row(0).amount, u"4"_s);
        QCOMPARE(table.row(0).elapsed, u"1:29"_s); // kept from the tick before
        QCOMPARE(sound.played, QStringList{u"/cafe/wav/01号.wav"_s});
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
        QCOMPARE(sound.played, (QStringList{u"/cafe/wav/01号.wav"_s, u"/cafe/wav/03号.wav"_s}));
        QCOMPARE(table.row(1).elapsed, u"0:41"_s);
        QCOMPARE(table.row(1).amount, u"1.4"_s);
        QCOMPARE(table.row(2).state, u"结帐"_s);
    }
};

QTEST_GUILESS_MAIN(TestTimingTick)
#include "tst_timingtick.moc"
