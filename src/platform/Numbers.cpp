#include "Numbers.h"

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
    const QString scientific = QString::number(value, 'e', significantDigits - 1);
    const qsizetype e = scientific.indexOf(u'e');
    const int exponent = scientific.mid(e + 1).toInt();
    const bool negative = scientific.startsWith(u'-');
    QString digits = scientific.left(e);
    digits.remove(u'-');
    digits.remove(u'.');
    while (digits.size() > 1 && digits.endsWith(u'0'))
        digits.chop(1);

    QString text;
    if (exponent < 0) {
        text = QStringLiteral("0.") + QString(-exponent - 1, u'0') + digits;
    } else if (exponent + 1 >= digits.size()) {
        text = digits + QString(exponent + 1 - digits.size(), u'0');
    } else {
        text = digits.left(exponent + 1) + u'.' + digits.mid(exponent + 1);
    }
    if (negative && text != QStringLiteral("0"))
        text.prepend(u'-');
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
    const double scale = std::pow(10.0, decimals);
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
    return QString(QStringLiteral("00") + QString::number(value)).right(2);
}

} // namespace quorvel::Numbers
