#pragma once

#include "storage/BillingSettings.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace quorvel {

struct MachineRow;

// The elapsed text of r whole minutes: "0:05", "1:00", "100:00".
[[nodiscard]] QString FormatElapsed(int minutes);

// The amount due after r minutes under the charge mode:
//   "1" actual time:     round(round(x, 1) × price, 1)
//   "2" started units:   one unit's price below one unit, else every started unit
//   "3" rounded units:   round(round(x, 0) × price, 1)
// with x = r / UnitMinutes. Nothing for any other mode, and nothing for a unit of zero
// minutes or less, which would divide by zero: the amount cell then keeps its text.
[[nodiscard]] std::optional<QString> ComputeAmount(int minutes, const BillingSettings& billing);

// The amount of a time-limited session when its limit is reached: rounded units,
// whatever the charge mode. Nothing for a unit of zero minutes or less.
[[nodiscard]] std::optional<QString> LimitReachedAmount(int minutes,
                                                        const BillingSettings& billing);

// Whole minutes from a row's start (date "yyyyMMdd", time "HH:mm", zero seconds) to now.
// A clock set back before the start counts as 0 minutes; an unreadable start as now.
[[nodiscard]] int MinutesSinceStart(const QString& startDate, const QString& startTime,
                                    const QDateTime& now);

// The remaining time of a row: its elapsed text split into hours and minutes, the
// elapsed minutes, and the limit minus the elapsed minutes as text.
struct RemainingTime
{
    QStringList ElapsedParts;
    int ElapsedMinutes = 0;
    QString RemainingMinutesText;
};
[[nodiscard]] RemainingTime ComputeRemaining(const MachineRow& row);

} // namespace quorvel
