#include "platform/MoneySum.h"

#include <QTest>
#include <bit>
#include <cmath>
#include <limits>
#include <random>

using namespace quorvel;
using namespace Qt::StringLiterals;

class TestMoneySum : public QObject
{
    Q_OBJECT

private slots:
    // Each amount counts as the text it shows; the sum is that of the texts, whatever the
    // single-precision sum of the same values comes to.
    void sumsTheAmountsAsShown_data()
    {
        QTest::addColumn<QList<float>>("amounts");
        QTest::addColumn<int>("times");
        QTest::addColumn<QString>("sum");
        QTest::addColumn<bool>("exact");
        QTest::newRow("nothing") << QList<float>{} << 1 << u"0"_s << true;
        QTest::newRow("12.5 + 10") << QList<float>{12.5f, 10.0f} << 1 << u"22.5"_s << true;
        QTest::newRow("1.1 × 10000") << QList<float>{1.1f} << 10000 << u"11000"_s << true;
        QTest::newRow("0.01 × 10000") << QList<float>{0.01f} << 10000 << u"100"_s << true;
        QTest::newRow("0.1 + 0.2") << QList<float>{0.1f, 0.2f} << 1 << u"0.3"_s << true;
        QTest::newRow("ten-thousandths")
            << QList<float>{0.0001f, 0.0002f} << 3 << u"0.0009"_s << true;
        // 1234567.01 is shown as 1234567: the sum counts what is shown.
        QTest::newRow("seven digits shown")
            << QList<float>{1234567.01f, 0.05f} << 1 << u"1234567.05"_s << true;
        QTest::newRow("refunds") << QList<float>{5.5f, -2.25f, -3.25f} << 1 << u"0"_s << true;
        QTest::newRow("negative sum") << QList<float>{-0.35f} << 3 << u"-1.05"_s << true;
        // Amounts no check-out writes, from a ledger edited by hand: summed as near as a
        // double holds them, never wrapped round or dropped.
        QTest::newRow("below a ten-thousandth")
            << QList<float>{1.5f, 0.00001f} << 1 << u"1.50001"_s << false;
        QTest::newRow("plain amounts after an odd one")
            << QList<float>{0.00001f, 1.1f, 2.25f} << 3 << u"10.05003"_s << false;
        QTest::newRow("beyond 64 bits")
            << QList<float>{3.0e20f, 1.0f} << 1 << u"300000000000000000000"_s << false;
        QTest::newRow("largest single") << QList<float>{std::numeric_limits<float>::max()} << 2
                                        << u"680564600000000000000000000000000000000"_s << false;
    }
    void sumsTheAmountsAsShown()
    {
        QFETCH(QList<float>, amounts);
        QFETCH(int, times);
        QFETCH(QString, sum);
        QFETCH(bool, exact);
        MoneySum total;
        for (int i = 0; i < times; ++i) {
            for (const float amount : amounts)
                total.add(amount);
        }
        QCOMPARE(total.text(), sum);
        QCOMPARE(total.exact(), exact);
    }

    // The quick count of an amount is always the count of its text: over every cent up to
    // ten thousand yuan, the ten-thousandths and the edges of every decade, and floats of
    // any bit pattern.
    void theQuickCountIsTheTextsCount()
    {
        const auto check = [](float amount) {
            const auto quick = MoneySum::tenThousandthsOf(amount);
            const auto text = MoneySum::tenThousandthsOfText(amount);
            if (quick != text)
                QFAIL(qPrintable(u"%1: %2 against %3"_s.arg(static_cast<double>(amount), 0, 'g', 9)
                                     .arg(quick ? QString::number(*quick) : u"none"_s,
                                          text ? QString::number(*text) : u"none"_s)));
        };
        for (int cents = -100000; cents <= 1000000; ++cents)
            check(static_cast<float>(cents) / 100.0f);
        for (int count = 0; count <= 200000; ++count)
            check(static_cast<float>(count) / 10000.0f);
        for (int exponent = -10; exponent <= 20; ++exponent) {
            const float power = std::pow(10.0f, static_cast<float>(exponent));
            for (const float near :
                 {power, std::nextafter(power, 0.0f), std::nextafter(power, 1e30f),
                  power * 9.999999f, power * 1.000001f, power * 0.99999995f}) {
                check(near);
                check(-near);
            }
        }
        std::mt19937 random(7);
        for (int i = 0; i < 1000000; ++i) {
            const auto bits = static_cast<std::uint32_t>(random());
            const float amount = std::bit_cast<float>(bits);
            if (std::isfinite(amount))
                check(amount);
        }
        QCOMPARE(MoneySum::tenThousandthsOf(19.99f), std::optional<std::int64_t>(199900));
        QCOMPARE(MoneySum::tenThousandthsOf(-0.35f), std::optional<std::int64_t>(-3500));
        QCOMPARE(MoneySum::tenThousandthsOf(0.00001f), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestMoneySum)
#include "tst_moneysum.moc"
