#pragma once

#include <QColor>
#include <algorithm>
#include <cmath>

namespace quorvel::test {

// The contrast ratio of two colours, 1 (none) to 21 (black on white), from their relative
// luminance as the accessibility guidelines reckon it: text wants 4.5, a focus indicator 3
// against what the same place shows without the focus.
[[nodiscard]] inline double contrast(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& colour) {
        const auto linear = [](double c) {
            return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
               0.0722 * linear(colour.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace quorvel::test
