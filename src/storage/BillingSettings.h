#pragma once

#include <QString>
#include <cstdint>

namespace quorvel {

// The café's tariff as last loaded from "mine.ini".
struct BillingSettings
{
    float UnitPrice = 0.0F;       // yuan per charging unit ("最小费率"), single precision
    std::int32_t UnitMinutes = 0; // minutes per charging unit ("最小时间")
    QString ChargeMode;           // "1", "2" or "3" ("类型"), kept exactly as read
};

} // namespace quorvel
