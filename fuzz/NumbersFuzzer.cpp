// Random texts and numbers through the number conversions and the rounding. Nothing may
// crash; number text is always plain decimal within its digits; a typed number shows again
// as typed; and rounding a decimal matches rounding its digits by hand.
#include "FuzzSupport.h"
#include "platform/Numbers.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>
#include <limits>

using namespace quorvel;
using quorvel::fuzz::check;

namespace {

// Decimal text of sign × digits × 10^-scale, written by hand from the integer: the plain
// form the program promises, built without any floating point.
QString decimalText(std::int64_t value, int scale)
{
    if (value == 0)
        return QStringLiteral("0");
    const bool negative = value < 0;
    QString digits = QString::number(value < 0 ? -static_cast<std::uint64_t>(value)
                                               : static_cast<std::uint64_t>(value));
    for (; scale < 0; ++scale)
        digits.append(u'0');
    if (scale > 0) {
        if (digits.size() <= scale)
            digits.prepend(QString(scale - digits.size() + 1, u'0'));
        digits.insert(digits.size() - scale, u'.');
        while (digits.endsWith(u'0'))
            digits.chop(1);
        if (digits.endsWith(u'.'))
            digits.chop(1);
    }
    if (digits == QStringLiteral("0"))
        return digits;
    return negative ? u'-' + digits : digits;
}

qsizetype significantDigits(const QString& text)
{
    QString digits = text;
    digits.remove(u'-');
    digits.remove(u'.');
    while (digits.startsWith(u'0'))
        digits.remove(0, 1);
    while (digits.endsWith(u'0'))
        digits.chop(1);
    return digits.size();
}

// "0", or an optional minus, digits without a needless leading zero, and an optional
// fraction that does not end in zero. No exponent, no grouping, no blanks, no "-0".
void checkPlain(const QString& text, qsizetype maximumDigits)
{
    check(!text.isEmpty(), "number text is not empty");
    const QString unsigned_ = text.startsWith(u'-') ? text.mid(1) : text;
    check(!unsigned_.isEmpty(), "a minus is followed by digits");
    const qsizetype point = unsigned_.indexOf(u'.');
    const QString whole = point < 0 ? unsigned_ : unsigned_.left(point);
    check(!whole.isEmpty() && (whole == QStringLiteral("0") || !whole.startsWith(u'0')),
          "no needless leading zero");
    for (const QChar c : unsigned_)
        check(c.isDigit() || c == u'.', "only digits and a point");
    if (point >= 0) {
        check(unsigned_.indexOf(u'.', point + 1) < 0, "at most one point");
        check(point + 1 < unsigned_.size() && !unsigned_.endsWith(u'0'), "no trailing zeros");
    }
    check(text != QStringLiteral("-0"), "no negative zero");
    check(significantDigits(text) <= maximumDigits, "no more digits than the type holds");
}

// Text as read from a file or typed: never anything but a finite number.
void checkAnyText(const QString& text)
{
    const double value = Numbers::toNumber(text);
    check(std::isfinite(value), "text reads as a finite number");
    if (text.trimmed().isEmpty())
        check(value == 0.0, "empty text reads as 0");
    check(Numbers::toNumber(u' ' + text + u'\t') == value, "blanks around a number do not count");
}

void checkDouble(double value)
{
    const QString text = Numbers::toText(value);
    if (!std::isfinite(value)) {
        check(text == QStringLiteral("0"), "no text for infinity or NaN but 0");
        return;
    }
    checkPlain(text, 15);
    // Beyond 1e300 the 15-digit text may round past the largest double; no price, time or
    // amount comes near.
    if (std::fabs(value) > 1e300)
        return;
    const double back = Numbers::toNumber(text);
    // Half a unit in the 15th digit, and the last bit of the text read back.
    check(std::fabs(back - value) <=
              std::fabs(value) * 5.5e-15 + std::numeric_limits<double>::denorm_min(),
          "double text is the value to 15 digits");
    if (std::fabs(value) >= std::numeric_limits<double>::min())
        check(Numbers::toText(back) == text, "double text reads back to the same text");
    const QString mirrored = text == QStringLiteral("0") ? text
                             : text.startsWith(u'-')     ? text.mid(1)
                                                         : u'-' + text;
    check(Numbers::toText(-value) == mirrored, "the sign is only a minus in front");
}

void checkSingle(float value)
{
    const QString text = Numbers::toTextSingle(value);
    if (!std::isfinite(value)) {
        check(text == QStringLiteral("0"), "no text for infinity or NaN but 0");
        return;
    }
    checkPlain(text, 7);
    const double back = Numbers::toNumber(text);
    check(std::fabs(back - static_cast<double>(value)) <=
              std::fabs(static_cast<double>(value)) * 5.0001e-7 +
                  static_cast<double>(std::numeric_limits<float>::denorm_min()),
          "single text is the value to 7 digits");
}

// A number typed with at most 15 significant digits (6 for single precision) shows again as
// typed: a price of 0.35 stays 0.35 through the settings file and every screen. Single
// precision is shown with 7 digits, one more than it always keeps, so a price holds only from
// 0.001 to below 1e9: above and below, a float's step outgrows a unit of the 7th digit.
void checkTyped(std::int64_t digits, int scale)
{
    const QString text = decimalText(digits, scale);
    const double value = Numbers::toNumber(text);
    check(Numbers::toText(value) == text, "a typed number shows as typed");
    const double magnitude = std::fabs(value);
    if (significantDigits(text) <= 6 && magnitude >= 0.001 && magnitude < 1e9)
        check(Numbers::toTextSingle(static_cast<float>(value)) == text,
              "a typed price shows as typed");
}

// A decimal with two more digits than kept, rounded by hand: a half or more goes away from
// zero, anything less goes toward it. Scaled values stay below 1e8, where binary noise is
// smaller than the tolerance.
void checkRounding(std::int64_t hundredths, int decimals)
{
    const double value = Numbers::toNumber(decimalText(hundredths, decimals + 2));
    const std::int64_t magnitude = hundredths < 0 ? -hundredths : hundredths;
    const std::int64_t kept = magnitude / 100 + (magnitude % 100 >= 50 ? 1 : 0);
    const QString expected = decimalText(hundredths < 0 ? -kept : kept, decimals);
    check(Numbers::toText(Numbers::roundHalfUp(value, decimals)) == expected,
          "rounding matches rounding the digits by hand");
}

void checkRoundingAnything(double value, int decimals)
{
    const double rounded = Numbers::roundHalfUp(value, decimals);
    // Past 1e12 steps a double holds the steps too coarsely to round to them; no amount or
    // time of the program comes near.
    const double step = std::pow(10.0, -decimals);
    if (!std::isfinite(value) || std::fabs(value) / step > 1e12)
        return;
    check(std::isfinite(rounded), "a finite value rounds to a finite value");
    check(std::fabs(rounded - value) <=
              step * (0.5 + 2 * Numbers::Tolerance) + std::fabs(value) * 1e-15,
          "rounding moves by at most half a step");
    check(Numbers::roundHalfUp(rounded, decimals) == rounded, "a rounded value stays put");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    switch (input.ConsumeIntegralInRange<int>(0, 5)) {
    case 0: {
        const std::string bytes = input.ConsumeRemainingBytesAsString();
        checkAnyText(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())));
        checkDouble(Numbers::toNumber(
            QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()))));
        break;
    }
    case 1:
        checkDouble(std::bit_cast<double>(input.ConsumeIntegral<std::uint64_t>()));
        break;
    case 2:
        checkSingle(std::bit_cast<float>(input.ConsumeIntegral<std::uint32_t>()));
        break;
    case 3: {
        // As many digits as a person types: from one up to the 15 a double keeps.
        std::int64_t largest = 9;
        for (int count = input.ConsumeIntegralInRange<int>(1, 15); count > 1; --count)
            largest = largest * 10 + 9;
        const std::int64_t digits = input.ConsumeIntegralInRange<std::int64_t>(-largest, largest);
        checkTyped(digits, input.ConsumeIntegralInRange<int>(-280, 300));
        break;
    }
    case 4: {
        const int decimals = input.ConsumeIntegralInRange<int>(0, 4);
        constexpr std::int64_t Limit = 10'000'000'000; // below 1e8 once scaled to the kept decimals
        const std::int64_t hundredths = input.ConsumeIntegralInRange<std::int64_t>(-Limit, Limit);
        checkRounding(hundredths, decimals);
        break;
    }
    default: {
        const int decimals = input.ConsumeIntegralInRange<int>(0, 6);
        checkRoundingAnything(std::bit_cast<double>(input.ConsumeIntegral<std::uint64_t>()),
                              decimals);
        break;
    }
    }
    return 0;
}
