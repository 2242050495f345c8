/*
 * Turns session minutes into elapsed text, amounts due and remaining time. Both amount functions
 * divide the minutes by the unit length and price the unit count through priceTimes, which rounds
 * to one decimal. MinutesSinceStart parses a row's stored start by hand, and ComputeRemaining
 * reads the elapsed and limit texts back into minutes.
 */
#include "Tariff.h"

#include "platform/Numbers.h"
#include "sessions/MachineRow.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvel {
namespace {

// The price multiplies in single precision: 0.35 enters as 0.3499999940395355.
QString priceTimes(double units, float unitPrice)
{
    // The float is widened before the multiplication, so the price's single-precision error is
    // part of the product that gets rounded.
    return Numbers::toText(Numbers::roundHalfUp(units * static_cast<double>(unitPrice), 1));
}

bool isWhole(double value)
{
    // The tolerance absorbs division error, so a count that is a hair off a whole number is billed
    // as that number rather than as one more started unit.
    return std::fabs(value - std::trunc(value)) <= Numbers::Tolerance;
}

} // namespace

QString FormatElapsed(int minutes)
{
    if (minutes < 60)
        return QStringLiteral("0:") + Numbers::twoDigits(minutes);
    // Example: 125 minutes gives 2 and 5, so "2:05"; the hours are not padded.
    return QString::number(minutes / 60) + u':' + Numbers::twoDigits(minutes % 60);
}

std::optional<QString> ComputeAmount(int minutes, const BillingSettings& billing)
{
    if (billing.UnitMinutes <= 0)
        return std::nullopt;
    const double units = static_cast<double>(minutes) / billing.UnitMinutes;
    if (billing.ChargeMode == u"1")
        return priceTimes(Numbers::roundHalfUp(units, 1), billing.UnitPrice);
    if (billing.ChargeMode == u"2") {
        // Below one unit, the amount is the price itself, written straight from the float without
        // being multiplied.
        if (Numbers::lessThan(units, 1.0))
            return Numbers::toTextSingle(billing.UnitPrice);
        if (isWhole(units))
            return priceTimes(units, billing.UnitPrice);
        // Example: 2.5 units is charged as 3 units.
        return priceTimes(std::trunc(units) + 1, billing.UnitPrice);
    }
    if (billing.ChargeMode == u"3")
        return priceTimes(Numbers::roundHalfUp(units, 0), billing.UnitPrice);
    return std::nullopt;
}

std::optional<QString> LimitReachedAmount(int minutes, const BillingSettings& billing)
{
    if (billing.UnitMinutes <= 0)
        return std::nullopt;
    const double units = static_cast<double>(minutes) / billing.UnitMinutes;
    return priceTimes(Numbers::roundHalfUp(units, 0), billing.UnitPrice);
}

int MinutesSinceStart(const QString& startDate, const QString& startTime, const QDateTime& now)
{
    // Parsed by hand and counted on the wall clock: the tick does this for every row every
    // three seconds, and a format parser with time-zone arithmetic costs a hundred times more.
    const auto digits = [](QStringView text, qsizetype from, qsizetype count) {
        int value = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            // A missing or non-digit character yields -1. That makes the QDate or QTime invalid,
            // so the start counts as 0 minutes.
            if (i >= text.size())
                return -1;
            const char16_t c = text[i].unicode();
            if (c >= u'0' && c <= u'9')
                value = value * 10 + (c - u'0');
            else if (text[i].isDigit()) // a digit of another script counts, as it always has
                value = value * 10 + text[i].digitValue();
            else
                return -1;
        }
        return value;
    };
    if (startDate.size() != 8 || startTime.size() != 5 || startTime[2] != u':')
        return 0;
    const QDate date(digits(startDate, 0, 4), digits(startDate, 4, 2), digits(startDate, 6, 2));
    const QTime time(digits(startTime, 0, 2), digits(startTime, 3, 2));
    if (!date.isValid() || !time.isValid())
        return 0;
    // The difference between the times of day may be negative. Example: a start at 23:50 yesterday
    // and now 00:10 gives 86400 − 85200 = 1200 seconds, which is 20 minutes.
    const qint64 seconds = date.daysTo(now.date()) * 86400 +
                           (now.time().msecsSinceStartOfDay() - time.msecsSinceStartOfDay()) / 1000;
    if (seconds <= 0)
        return 0;
    return static_cast<int>(std::min<qint64>(seconds / 60, std::numeric_limits<int>::max()));
}

RemainingTime ComputeRemaining(const MachineRow& row)
{
    // At most two parts: anything after a second colon stays with the minutes.
    const qsizetype colon = row.elapsed.indexOf(u':');
    RemainingTime remaining;
    remaining.ElapsedParts = colon < 0
                                 ? QStringList{row.elapsed}
                                 : QStringList{row.elapsed.left(colon), row.elapsed.mid(colon + 1)};
    // Example: "1:30" gives 1 × 60 + 30 = 90 elapsed minutes.
    remaining.ElapsedMinutes =
        Numbers::truncate(Numbers::toNumber(remaining.ElapsedParts.value(0)) * 60 +
                          Numbers::toNumber(remaining.ElapsedParts.value(1)));
    const int limit = Numbers::truncate(Numbers::toNumber(row.limitMinutes));
    // The result goes negative once the elapsed time passes the limit; nothing clamps it.
    remaining.RemainingMinutesText = QString::number(limit - remaining.ElapsedMinutes);
    return remaining;
}

} // namespace quorvel
