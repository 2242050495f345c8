/*
 * Data-driven Qt tests fix the expected results of the tariff and session helpers: elapsed-time
 * text, the charge in modes 1 to 3, the charge on reaching a limit, whole minutes since a start
 * stamp, remaining minutes and machine labels. Each check pairs a _data slot that adds named rows
 * with a slot of the same name that fetches one row at a time and compares a single helper's
 * result. The anonymous-namespace tariff helper builds every BillingSettings, so unlisted prices
 * and units default to 2 per 60 minutes.
 */
#include "sessions/MachineRow.h"
#include "sessions/Tariff.h"

#include <QTest>

using namespace quorvel;
using namespace Qt::StringLiterals;

namespace {

BillingSettings tariff(const QString& mode, float price = 2.0F, int unitMinutes = 60)
{
    // Brace order is price, unit minutes, mode; swapping the arguments would silently change what
    // each row tests.
    return BillingSettings{price, unitMinutes, mode};
}

} // namespace

class TestTariff : public QObject
{
    Q_OBJECT

private slots:
    void formatsElapsedTime_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << u"0:00"_s;
        QTest::newRow("5") << 5 << u"0:05"_s;
        QTest::newRow("59") << 59 << u"0:59"_s;
        QTest::newRow("60") << 60 << u"1:00"_s;
        QTest::newRow("61") << 61 << u"1:01"_s;
        QTest::newRow("125") << 125 << u"2:05"_s;
        QTest::newRow("600") << 600 << u"10:00"_s;
        // Hours do not wrap at 24, so 6000 minutes gives 100 hours, not a day count.
        QTest::newRow("6000") << 6000 << u"100:00"_s;
    }
    void formatsElapsedTime()
    {
        QFETCH(int, minutes);
        QFETCH(QString, text);
        QCOMPARE(FormatElapsed(minutes), text);
    }

    // Price 2 yuan per 60 minutes unless the row says otherwise.
    void computesTheAmount_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<float>("price");
        QTest::addColumn<int>("unitMinutes");
        QTest::addColumn<QString>("amount");
        // The worked example: r = 50, 80 and 120 in each mode.
        QTest::newRow("1 at 50") << u"1"_s << 50 << 2.0F << 60 << u"1.6"_s;
        // Mode 2 charges whole started units: 50 minutes is one unit (2), 80 minutes two units
        // (4).
        QTest::newRow("2 at 50") << u"2"_s << 50 << 2.0F << 60 << u"2"_s;
        // Mode 3 rounds the unit count: 50/60 ≈ 0.83 becomes 1 unit (2), while 80/60 ≈ 1.33
        // becomes 1 unit, so 80 minutes also costs 2.
        QTest::newRow("3 at 50") << u"3"_s << 50 << 2.0F << 60 << u"2"_s;
        QTest::newRow("1 at 80") << u"1"_s << 80 << 2.0F << 60 << u"2.6"_s;
        QTest::newRow("2 at 80") << u"2"_s << 80 << 2.0F << 60 << u"4"_s;
        QTest::newRow("3 at 80") << u"3"_s << 80 << 2.0F << 60 << u"2"_s;
        QTest::newRow("1 at 120") << u"1"_s << 120 << 2.0F << 60 << u"4"_s;
        QTest::newRow("2 at 120") << u"2"_s << 120 << 2.0F << 60 << u"4"_s;
        QTest::newRow("3 at 120") << u"3"_s << 120 << 2.0F << 60 << u"4"_s;
        // Mode 1 charges pro rata: 80/60 × 2 ≈ 2.67 is expected as 2.6, yet 89/60 × 2 ≈ 2.97 is
        // expected as 3.
        QTest::newRow("1 at 89") << u"1"_s << 89 << 2.0F << 60 << u"3"_s;
        // Mode 2 charges one unit from the start, exactly one at the unit, two after it.
        QTest::newRow("2 at 0") << u"2"_s << 0 << 2.0F << 60 << u"2"_s;
        QTest::newRow("2 at 60") << u"2"_s << 60 << 2.0F << 60 << u"2"_s;
        QTest::newRow("2 at 61") << u"2"_s << 61 << 2.0F << 60 << u"4"_s;
        QTest::newRow("2 minimum shows the price") << u"2"_s << 1 << 1.5F << 60 << u"1.5"_s;
        QTest::newRow("1 at 0") << u"1"_s << 0 << 2.0F << 60 << u"0"_s;
        // 90/60 = 1.5 units rounds to 2, so the charge is 4.
        QTest::newRow("3 rounds half up") << u"3"_s << 90 << 2.0F << 60 << u"4"_s;
        // 0.35 in single precision is a hair under 0.35: 3 × 0.3499999940 rounds to 1.
        QTest::newRow("single-precision price") << u"3"_s << 90 << 0.35F << 30 << u"1"_s;
        // A unit that does not divide 60 still works: 10/7 × 1 ≈ 1.43 is expected as 1.4.
        QTest::newRow("odd unit") << u"1"_s << 10 << 1.0F << 7 << u"1.4"_s;
    }
    void computesTheAmount()
    {
        QFETCH(QString, mode);
        QFETCH(int, minutes);
        QFETCH(float, price);
        QFETCH(int, unitMinutes);
        QFETCH(QString, amount);
        QCOMPARE(ComputeAmount(minutes, tariff(mode, price, unitMinutes)), amount);
    }

    void noAmountWithoutAModeOrAUnit_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("unitMinutes");
        QTest::newRow("empty mode") << QString() << 60;
        QTest::newRow("mode 4") << u"4"_s << 60;
        // A mode with a leading space is rejected rather than trimmed.
        QTest::newRow("mode with blank") << u" 1"_s << 60;
        QTest::newRow("unit 0") << u"1"_s << 0;
        QTest::newRow("negative unit") << u"2"_s << -5;
    }
    void noAmountWithoutAModeOrAUnit()
    {
        QFETCH(QString, mode);
        QFETCH(int, unitMinutes);
        QCOMPARE(ComputeAmount(75, tariff(mode, 2.0F, unitMinutes)), std::nullopt);
        // An unknown or empty mode still yields a limit charge, so LimitReachedAmount is only
        // expected to give none when the unit is not positive.
        if (unitMinutes <= 0)
            QCOMPARE(LimitReachedAmount(75, tariff(mode, 2.0F, unitMinutes)), std::nullopt);
    }

    void limitReachedChargesRoundedUnitsInEveryMode()
    {
        // 90 minutes at 2 per 60 is 1.5 units rounded to 2, giving 4 whatever the mode, including
        // an empty one.
        for (const QString& mode : {u"1"_s, u"2"_s, u"3"_s, QString()})
            QCOMPARE(LimitReachedAmount(90, tariff(mode)), u"4"_s);
    }

    void measuresWholeMinutesFromTheStart_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<int>("minutes");
        const QDate day(2004, 3, 7);
        // Seconds are dropped: 50 minutes 30 seconds counts as 50.
        QTest::newRow("50:30") << u"20040307"_s << u"09:05"_s << QDateTime(day, QTime(9, 55, 30))
                               << 50;
        QTest::newRow("80:40") << u"20040307"_s << u"09:05"_s << QDateTime(day, QTime(10, 25, 40))
                               << 80;
        // The start date is part of the stamp, so a session starting before midnight gives 20
        // minutes, not a negative span.
        QTest::newRow("across midnight")
            << u"20040307"_s << u"23:50"_s << QDateTime(day.addDays(1), QTime(0, 10)) << 20;
        // A clock earlier than the start clamps to 0, as does a start stamp that cannot be read.
        QTest::newRow("clock set back")
            << u"20040307"_s << u"09:05"_s << QDateTime(day, QTime(8, 0)) << 0;
        QTest::newRow("unreadable start")
            << u"2004"_s << u"xx"_s << QDateTime(day, QTime(9, 0)) << 0;
    }
    void measuresWholeMinutesFromTheStart()
    {
        QFETCH(QString, date);
        QFETCH(QString, time);
        QFETCH(QDateTime, now);
        QFETCH(int, minutes);
        QCOMPARE(MinutesSinceStart(date, time, now), minutes);
    }

    void computesTheRemainingTime_data()
    {
        QTest::addColumn<QString>("elapsed");
        QTest::addColumn<QString>("limit");
        QTest::addColumn<int>("elapsedMinutes");
        QTest::addColumn<QString>("remaining");
        QTest::newRow("1:20 of 90") << u"1:20"_s << u"90"_s << 80 << u"10"_s;
        QTest::newRow("1:05 of 120") << u"1:05"_s << u"120"_s << 65 << u"55"_s;
        // With no limit the remaining text is the elapsed minutes negated.
        QTest::newRow("timed 0:50") << u"0:50"_s << QString() << 50 << u"-50"_s;
        QTest::newRow("over the limit") << u"2:00"_s << u"90"_s << 120 << u"-30"_s;
    }
    void computesTheRemainingTime()
    {
        QFETCH(QString, elapsed);
        QFETCH(QString, limit);
        QFETCH(int, elapsedMinutes);
        QFETCH(QString, remaining);
        // An idle row is the base; only elapsed text and the limit are overwritten before the
        // computation.
        MachineRow row = MachineRow::idle(1);
        row.elapsed = elapsed;
        row.limitMinutes = limit;
        const RemainingTime result = ComputeRemaining(row);
        QCOMPARE(result.ElapsedMinutes, elapsedMinutes);
        QCOMPARE(result.RemainingMinutesText, remaining);
        // Joining the split parts with ':' must give back the original elapsed text.
        QCOMPARE(result.ElapsedParts.join(u':'), elapsed);
    }

    void labelsCarryTwoDigits_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("row");
        // Labels zero-pad to two digits; the selector text for a machine number maps to the
        // zero-based row, number minus one.
        QTest::newRow("1") << 1 << u"01号"_s << 0;
        QTest::newRow("12") << 12 << u"12号"_s << 11;
        QTest::newRow("99") << 99 << u"99号"_s << 98;
    }
    void labelsCarryTwoDigits()
    {
        QFETCH(int, number);
        QFETCH(QString, label);
        QFETCH(int, row);
        QCOMPARE(MachineLabel(number), label);
        QCOMPARE(RowFromSelectorText(MachineNumberText(number)), row);
    }

    // An empty selector text gives -1, meaning no row is chosen.
    void anEmptySelectorNamesNoRow() { QCOMPARE(RowFromSelectorText(QString()), -1); }
};

// The test class runs without a GUI application, and the .moc include is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestTariff)
#include "tst_tariff.moc"
