#include "accounting/MoneySum.h"

#include <QTest>
#include <limits>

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
        MoneySum plain;
        MoneySum remembered;
        AmountCounts counts;
        for (int i = 0; i < times; ++i) {
            for (const float amount : amounts) {
                plain.add(amount);
                remembered.add(amount, counts.tenThousandthsOf(amount));
            }
        }
        QCOMPARE(plain.text(), sum);
        QCOMPARE(plain.exact(), exact);
        QCOMPARE(remembered.text(), sum);
    }

    // Amounts that fall into the same slot of the remembered counts still count each as
    // itself.
    void rememberedCountsTellAmountsApart()
    {
        AmountCounts counts;
        for (int cents = 0; cents < 5000; ++cents) {
            const float amount = static_cast<float>(cents) / 100.0f;
            QCOMPARE(counts.tenThousandthsOf(amount), MoneySum::tenThousandthsOf(amount));
        }
        QCOMPARE(MoneySum::tenThousandthsOf(19.99f), std::optional<std::int64_t>(199900));
        QCOMPARE(MoneySum::tenThousandthsOf(-0.35f), std::optional<std::int64_t>(-3500));
    }
};

QTEST_GUILESS_MAIN(TestMoneySum)
#include "tst_moneysum.moc"
