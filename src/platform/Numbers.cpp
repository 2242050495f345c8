#include "Numbers.h"

#include <array>
#include <cmath>
#include <limits>

namespace quorvel::Numbers {
namespace {

QString plainText(double value, int significantDigits)
{
    if (!std::isfinite(value) || value == 0.0)
        return QStringLiteral("0");
    // The exponent form rounds to the wanted digits once; the digits are then laid out
    // as plain decimal text, which 'f' formatting cannot do for very large or small values.
    // They are read and laid out in place, into one new text: the timing tick writes an
    // amount for every running row at every pass.
    const QString scientific = QString::number(value, 'e', significantDigits - 1);
    const QChar* form = scientific.constData();
    const qsizetype end = scientific.size();
    qsizetype at = 0;
    const bool negative = form[0] == u'-';
    if (negative)
        ++at;
    std::array<char16_t, 24> digits{};
    qsizetype count = 0;
    for (; at < end && form[at] != u'e'; ++at) {
        if (form[at] != u'.' && count < static_cast<qsizetype>(digits.size()))
            digits[count++] = form[at].unicode();
    }
    ++at; // the 'e'
    const bool exponentNegative = at < end && form[at] == u'-';
    if (at < end && (form[at] == u'-' || form[at] == u'+'))
        ++at;
    int exponent = 0;
    for (; at < end; ++at)
        exponent = exponent * 10 + (form[at].unicode() - u'0');
    if (exponentNegative)
        exponent = -exponent;
    while (count > 1 && digits[count - 1] == u'0')
        --count;

    const bool zero = count == 1 && digits[0] == u'0' && exponent == 0;
    const qsizetype sign = negative && !zero ? 1 : 0;
    qsizetype length = 0;
    if (exponent < 0)
        length = 2 + (-exponent - 1) + count; // "0." zeros digits
    else if (exponent + 1 >= count)
        length = exponent + 1; // digits zeros
    else
        length = count + 1; // digits with a point
    QString text(sign + length, Qt::Uninitialized);
    QChar* out = text.data();
    if (sign)
        *out++ = u'-';
    const auto put = [&out](char16_t c) { *out++ = QChar(c); };
    if (exponent < 0) {
        put(u'0');
        put(u'.');
        for (int i = 0; i < -exponent - 1; ++i)
            put(u'0');
        for (qsizetype i = 0; i < count; ++i)
            put(digits[i]);
    } else if (exponent + 1 >= count) {
        for (qsizetype i = 0; i < count; ++i)
            put(digits[i]);
        for (qsizetype i = count; i < exponent + 1; ++i)
            put(u'0');
    } else {
        for (qsizetype i = 0; i < count; ++i) {
            if (i == exponent + 1)
                put(u'.');
            put(digits[i]);
        }
    }
    return text;
}

} // namespace

double toNumber(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

std::int32_t truncate(double value)
{
    if (std::isnan(value))
        return 0;
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    if (value <= lowest)
        return std::numeric_limits<std::int32_t>::min();
    if (value >= highest)
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::trunc(value));
}

double roundHalfUp(double value, int decimals)
{
    // The tick rounds two or three times a row: the usual scales come from a table.
    static constexpr std::array<double, 8> scales{1.0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};
    const double scale = decimals >= 0 && decimals < static_cast<int>(scales.size())
                             ? scales[static_cast<std::size_t>(decimals)]
                             : std::pow(10.0, decimals);
    const double magnitude = std::floor(std::fabs(value) * scale + 0.5 + Tolerance) / scale;
    return value < 0 ? -magnitude : magnitude;
}

QString toText(double value)
{
    return plainText(value, 15);
}

QString toTextSingle(float value)
{
    return plainText(static_cast<double>(value), 7);
}

QString twoDigits(int value)
{
    if (value >= 0) {
        const QChar pair[] = {QChar(static_cast<char16_t>(u'0' + value / 10 % 10)),
                              QChar(static_cast<char16_t>(u'0' + value % 10))};
        return QString(pair, 2);
    }
    return QString(QStringLiteral("00") + QString::number(value)).right(2);
}

} // namespace quorvel::Numbers
