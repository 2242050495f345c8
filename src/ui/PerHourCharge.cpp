/*
 * Parses both fields with Numbers, returns empty unless the unit is above zero, then multiplies
 * the price by the rounded units per hour.
 */
#include "PerHourCharge.h"

#include "platform/Numbers.h"

namespace quorvel {

QString PerHourCharge(const QString& unitPrice, const QString& unitMinutes)
{
    const double price = Numbers::toNumber(unitPrice);
    const double minutes = Numbers::toNumber(unitMinutes);
    if (!Numbers::lessThan(0.0, minutes))
        return {};
    const double unitsPerHour = Numbers::roundHalfUp(60.0 / minutes, 1);
    return Numbers::toText(price * unitsPerHour);
}

} // namespace quorvel
