#pragma once

#include <QString>

namespace quorvel {

// What an hour costs under a tariff typed into the settings dialog: the units per hour,
// 60 ÷ unit minutes rounded to one decimal (halves up), times the price per unit, as plain
// decimal text. A unit of 7 minutes at 1 yuan gives "8.6". Empty while the unit is empty
// or 0, where an hour has no number of units. For display only: the tariff does not use it.
[[nodiscard]] QString PerHourCharge(const QString& unitPrice, const QString& unitMinutes);

} // namespace quorvel
