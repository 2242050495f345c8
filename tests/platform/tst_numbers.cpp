/*
 * Fixes the numeric conventions of Numbers. Parsing reads any text that is not a plain finite
 * decimal as zero. Truncation runs toward zero and clamps to the int range, and rounding takes
 * halves up with a small tolerance for binary error. Formatting gives short decimal text with no
 * exponent or grouping, comparisons allow a small tolerance, and two-digit formatting keeps the
 * last two digits. Each slot pairs a _data table with a single comparison, so a new case is a new
 * row.
 */
#include "platform/Numbers.h"

#include <QTest>

using namespace quorvel;

class TestNumbers : public QObject
{
    Q_OBJECT

private slots:
    // Blanks around the number are accepted, but grouping commas, trailing letters, inf and nan
    // all give 0 instead of a partial value.
    void textToNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("number");
        QTest::newRow("empty") << QString() << 0.0;
        QTest::newRow("word") << QStringLiteral("abc") << 0.0;
        QTest::newRow("trailing garbage") << QStringLiteral("12abc") << 0.0;
        QTest::newRow("whole") << QStringLiteral("20") << 20.0;
        QTest::newRow("decimal") << QStringLiteral("1.5") << 1.5;
        QTest::newRow("negative") << QStringLiteral("-3.7") << -3.7;
        QTest::newRow("blanks") << QStringLiteral(" 12.9 ") << 12.9;
        QTest::newRow("grouping") << QStringLiteral("1,000") << 0.0;
        QTest::newRow("infinity") << QStringLiteral("inf") << 0.0;
        QTest::newRow("not a number") << QStringLiteral("nan") << 0.0;
    }
    void textToNumber()
    {
        QFETCH(QString, text);
        QFETCH(double, number);
        QCOMPARE(Numbers::toNumber(text), number);
    }

    void truncatesTowardZero_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("whole");
        QTest::newRow("12.9") << 12.9 << 12;
        QTest::newRow("-3.7") << -3.7 << -3;
        QTest::newRow("7.9") << 7.9 << 7;
        // Values beyond the int range saturate: 1e300 gives INT_MAX and -1e300 gives INT_MIN,
        // written as -2147483647 - 1 because 2147483648 does not fit in an int literal.
        QTest::newRow("huge") << 1e300 << 2147483647;
        QTest::newRow("-huge") << -1e300 << -2147483647 - 1;
    }
    void truncatesTowardZero()
    {
        QFETCH(double, value);
        QFETCH(int, whole);
        QCOMPARE(Numbers::truncate(value), whole);
    }

    void roundsHalvesUp_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<double>("rounded");
        // Worked case: 89/60 is 1.48333, times 10 is 14.833, which rounds to 15, giving 1.5.
        QTest::newRow("0.8333 to 1") << 50.0 / 60 << 1 << 0.8;
        QTest::newRow("1.3333 to 1") << 80.0 / 60 << 1 << 1.3;
        QTest::newRow("1.4833 to 1") << 89.0 / 60 << 1 << 1.5;
        QTest::newRow("half to 0") << 1.5 << 0 << 2.0;
        QTest::newRow("2.5 to 0") << 2.5 << 0 << 3.0;
        // 1.45 is 1.4499999999999999556 in binary; the tolerance keeps it a half.
        QTest::newRow("binary half") << 1.45 << 1 << 1.5;
        // 2.675 is stored just below 2.675, yet the tolerance still treats it as a half, so it
        // rounds to 2.68.
        QTest::newRow("2.675 to 2") << 2.675 << 2 << 2.68;
        QTest::newRow("just under half") << 0.4999 << 0 << 0.0;
        // Halves of negative values go away from zero, so -2.5 becomes -3 rather than -2.
        QTest::newRow("negative half") << -2.5 << 0 << -3.0;
        // A price of 0.35 held in single precision is a hair under 0.35, and that value,
        // not 0.35, is what the tariff multiplies: three units come to 1.0499999821.
        QTest::newRow("single price") << double(0.35F) * 3 << 1 << 1.0;
    }
    void roundsHalvesUp()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(double, rounded);
        QCOMPARE(Numbers::roundHalfUp(value, decimals), rounded);
    }

    void numberToText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // toText keeps at most 15 significant digits, so 0.1 + 0.2 (0.30000000000000004) prints as
        // 0.3 and 2.6 * 3 (7.800000000000001) as 7.8. It never uses an exponent, even for 1e20,
        // and prints negative zero as 0.
        QTest::newRow("whole") << 4.0 << QStringLiteral("4");
        QTest::newRow("one decimal") << 2.6 << QStringLiteral("2.6");
        QTest::newRow("negative") << -35.0 << QStringLiteral("-35");
        QTest::newRow("zero") << 0.0 << QStringLiteral("0");
        QTest::newRow("negative zero") << -0.0 << QStringLiteral("0");
        QTest::newRow("small") << 0.35 << QStringLiteral("0.35");
        QTest::newRow("tiny") << 0.00001 << QStringLiteral("0.00001");
        QTest::newRow("large, no exponent") << 1e20 << QStringLiteral("100000000000000000000");
        QTest::newRow("no grouping") << 1234567.0 << QStringLiteral("1234567");
        QTest::newRow("15 digits") << 0.1 + 0.2 << QStringLiteral("0.3");
        QTest::newRow("sum of tenths") << 2.6 * 3 << QStringLiteral("7.8");
    }
    void numberToText()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(Numbers::toText(value), text);
    }

    void singleToText_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("text");
        // toTextSingle works at single precision. 12345678 is exact as a float but is rounded to
        // seven significant digits, so it prints as 12345680.
        QTest::newRow("0.35") << 0.35F << QStringLiteral("0.35");
        QTest::newRow("12.5") << 12.5F << QStringLiteral("12.5");
        QTest::newRow("2.6") << 2.6F << QStringLiteral("2.6");
        QTest::newRow("sum") << (0.1F + 0.2F) << QStringLiteral("0.3");
        QTest::newRow("big") << 1234567.0F << QStringLiteral("1234567");
        QTest::newRow("eight digits") << 12345678.0F << QStringLiteral("12345680");
    }
    void singleToText()
    {
        QFETCH(float, value);
        QFETCH(QString, text);
        QCOMPARE(Numbers::toTextSingle(value), text);
    }

    void comparesWithTolerance()
    {
        // A shortfall of 1e-8 counts as equal while 1e-6 does not, so the tolerance lies between
        // them; atLeast and lessThan give opposite answers for each pair.
        QVERIFY(Numbers::atLeast(1.0 - 1e-8, 1.0));
        QVERIFY(!Numbers::atLeast(1.0 - 1e-6, 1.0));
        QVERIFY(!Numbers::lessThan(1.0 - 1e-8, 1.0));
        QVERIFY(Numbers::lessThan(1.0 - 1e-6, 1.0));
    }

    // Machine numbers and elapsed minutes: the last two digits, a single one after a zero.
    void twoDigits_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0 << QStringLiteral("00");
        QTest::newRow("one digit") << 7 << QStringLiteral("07");
        QTest::newRow("two digits") << 59 << QStringLiteral("59");
        // Only the value modulo 100 is shown: 100 gives 00 and 123 gives 23.
        QTest::newRow("hundred") << 100 << QStringLiteral("00");
        QTest::newRow("three digits") << 123 << QStringLiteral("23");
    }
    void twoDigits()
    {
        QFETCH(int, value);
        QFETCH(QString, text);
        QCOMPARE(Numbers::twoDigits(value), text);
    }
};

QTEST_GUILESS_MAIN(TestNumbers)
#include "tst_numbers.moc"
