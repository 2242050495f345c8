#include "MoneySum.h"

#include "platform/Numbers.h"

#include <algorithm>
#include <cmath>

namespace quorvel {
namespace {

constexpr std::int64_t PerYuan = 10000;
constexpr int Decimals = 4;

constexpr std::uint64_t Pow10(int exponent)
{
    std::uint64_t power = 1;
    for (int i = 0; i < exponent; ++i)
        power *= 10;
    return power;
}

} // namespace

std::optional<std::int64_t> MoneySum::tenThousandthsOf(float amount)
{
    // Making the text costs a microsecond or so, too much for every amount of a year's
    // ledger. Most amounts are whole ten-thousandths (prices, payments) of at most 7
    // significant digits: for such a decimal D, the amount is the float nearest to it, and
    // when D is also far nearer to the amount than any other 7-digit decimal, the 7-digit
    // text of the amount is D whatever way its last digit is rounded. Anything else goes
    // the way of the text.
    const double value = static_cast<double>(amount);
    if (!(std::fabs(value) < 1e14))
        return tenThousandthsOfText(amount);
    const double scaled = value * PerYuan;
    const auto count = static_cast<std::int64_t>(std::llround(scaled));
    if (count == 0)
        return value == 0 ? std::optional<std::int64_t>(0) : tenThousandthsOfText(amount);
    const std::uint64_t magnitude = count < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(count)
                                              : static_cast<std::uint64_t>(count);
    int digits = 0;
    int trailingZeros = 0;
    bool counting = true;
    for (std::uint64_t rest = magnitude; rest != 0; rest /= 10, ++digits) {
        if (counting && rest % 10 == 0)
            ++trailingZeros;
        else
            counting = false;
    }
    // The 7-digit decimals next to D lie 10^(digits - 7) counts away, but for a power of
    // ten the one below is ten times nearer. Well inside half of that, D is the nearest.
    const bool powerOfTen = digits - trailingZeros == 1 && magnitude / Pow10(digits - 1) == 1;
    const double gap = std::pow(10.0, powerOfTen ? digits - 8 : digits - 7);
    if (digits - trailingZeros > 7 || std::fabs(scaled - static_cast<double>(count)) >= 0.45 * gap)
        return tenThousandthsOfText(amount);
    return count;
}

std::optional<std::int64_t> MoneySum::tenThousandthsOfText(float amount)
{
    // The amount as the list shows it: plain decimal digits, no exponent.
    const QString text = Numbers::toTextSingle(amount);
    const bool negative = text.startsWith(u'-');
    const qsizetype point = text.indexOf(u'.');
    const QStringView whole = QStringView(text).mid(
        negative ? 1 : 0, (point < 0 ? text.size() : point) - (negative ? 1 : 0));
    const QStringView fraction = point < 0 ? QStringView() : QStringView(text).mid(point + 1);
    if (fraction.size() > Decimals)
        return std::nullopt;
    std::int64_t count = 0;
    for (const QChar digit : whole) {
        if (__builtin_mul_overflow(count, 10, &count) ||
            __builtin_add_overflow(count, digit.digitValue(), &count))
            return std::nullopt;
    }
    std::int64_t below = 0;
    for (qsizetype i = 0; i < Decimals; ++i)
        below = below * 10 + (i < fraction.size() ? fraction[i].digitValue() : 0);
    if (__builtin_mul_overflow(count, PerYuan, &count) ||
        __builtin_add_overflow(count, below, &count))
        return std::nullopt;
    return negative ? -count : count;
}

void MoneySum::add(float amount, std::optional<std::int64_t> tenThousandths)
{
    if (exact_ && tenThousandths &&
        !__builtin_add_overflow(tenThousandths_, *tenThousandths, &tenThousandths_))
        return;
    if (exact_) {
        // From here on the sum can only be near: it goes on as a double.
        exact_ = false;
        approximate_ = static_cast<double>(tenThousandths_) / PerYuan;
    }
    approximate_ += tenThousandths ? static_cast<double>(*tenThousandths) / PerYuan
                                   : Numbers::toNumber(Numbers::toTextSingle(amount));
}

MoneySum MoneySum::ofTenThousandths(std::int64_t count)
{
    MoneySum sum;
    sum.tenThousandths_ = count;
    return sum;
}

MoneySum MoneySum::approximately(double value)
{
    MoneySum sum;
    sum.exact_ = false;
    sum.approximate_ = value;
    return sum;
}

MoneySum MoneySum::ofText(const QString& text)
{
    const bool negative = text.startsWith(u'-');
    const QStringView digits = QStringView(text).mid(negative ? 1 : 0);
    const qsizetype point = digits.indexOf(u'.');
    const QStringView whole = point < 0 ? digits : digits.left(point);
    const QStringView fraction = point < 0 ? QStringView() : digits.mid(point + 1);
    const auto allDigits = [](QStringView part) {
        return std::all_of(part.begin(), part.end(),
                           [](QChar c) { return c >= u'0' && c <= u'9'; });
    };
    std::int64_t count = 0;
    bool exact = !whole.isEmpty() && fraction.size() <= Decimals && allDigits(whole) &&
                 allDigits(fraction) && (point < 0 || !fraction.isEmpty());
    for (qsizetype i = 0; exact && i < whole.size() + Decimals; ++i) {
        const int digit = i < whole.size() ? whole[i].digitValue()
                          : i - whole.size() < fraction.size()
                              ? fraction[i - whole.size()].digitValue()
                              : 0;
        exact = !__builtin_mul_overflow(count, 10, &count) &&
                !__builtin_add_overflow(count, digit, &count);
    }
    if (!exact)
        return approximately(Numbers::toNumber(text));
    return ofTenThousandths(negative ? -count : count);
}

void MoneySum::add(const MoneySum& other)
{
    std::int64_t count = 0;
    if (exact_ && other.exact_ &&
        !__builtin_add_overflow(tenThousandths_, other.tenThousandths_, &count)) {
        tenThousandths_ = count;
        return;
    }
    const double sum = value() + other.value();
    exact_ = false;
    approximate_ = sum;
}

QString MoneySum::text() const
{
    if (!exact_)
        return Numbers::toText(approximate_);
    // The magnitude as unsigned, which also holds that of the lowest 64-bit count.
    const std::uint64_t magnitude =
        tenThousandths_ < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(tenThousandths_)
                            : static_cast<std::uint64_t>(tenThousandths_);
    QString text = QString::number(magnitude / PerYuan);
    if (const std::uint64_t below = magnitude % PerYuan; below != 0) {
        QString digits = QString::number(below).rightJustified(Decimals, u'0');
        while (digits.endsWith(u'0'))
            digits.chop(1);
        text += u'.' + digits;
    }
    if (tenThousandths_ < 0)
        text.prepend(u'-');
    return text;
}

double MoneySum::value() const
{
    return exact_ ? static_cast<double>(tenThousandths_) / PerYuan : approximate_;
}

} // namespace quorvel
