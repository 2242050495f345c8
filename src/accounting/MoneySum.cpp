#include "MoneySum.h"

#include "platform/Numbers.h"

#include <bit>

namespace quorvel {
namespace {

constexpr std::int64_t PerYuan = 10000;
constexpr int Decimals = 4;

} // namespace

std::optional<std::int64_t> MoneySum::tenThousandthsOf(float amount)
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
    approximate_ += Numbers::toNumber(Numbers::toTextSingle(amount));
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

std::optional<std::int64_t> AmountCounts::tenThousandthsOf(float amount)
{
    const auto bits = std::bit_cast<std::uint32_t>(amount);
    // Bits of the mantissa's low end and of the exponent spread prices over the slots.
    Entry& entry = entries_[(bits ^ (bits >> 13) ^ (bits >> 23)) % entries_.size()];
    if (!entry.filled || entry.bits != bits)
        entry = {bits, true, MoneySum::tenThousandthsOf(amount)};
    return entry.count;
}

} // namespace quorvel
