#pragma once

#include <QString>
#include <cstdint>

// Session data and money live as texts; these are the only conversions between texts
// and numbers, so that every screen, file and printout writes numbers the same way.
namespace quorvel::Numbers {

// Tolerance of every comparison between reals, and the nudge that keeps binary noise
// from moving a half down when rounding.
inline constexpr double Tolerance = 0.0000001;

// Empty text or text that is not a number gives 0. Blanks around the number are allowed.
[[nodiscard]] double toNumber(const QString& text);

// A real turned into an integer is truncated toward zero (saturating at the int32 range).
[[nodiscard]] std::int32_t truncate(double value);

// Rounds to the given number of decimals, halves away from zero (四舍五入).
[[nodiscard]] double roundHalfUp(double value, int decimals);

// Plain decimal text: no exponent, no grouping, no trailing zeros ("4", "2.6", "-35").
// A double shows at most 15 significant digits, a single-precision value at most 7.
[[nodiscard]] QString toText(double value);
[[nodiscard]] QString toTextSingle(float value);

// The last two digits, with a zero in front of a single one: 7 gives "07", 100 gives "00".
// Machine numbers and the minutes of an elapsed time are written so.
[[nodiscard]] QString twoDigits(int value);

// a ≥ b and a < b with the program's tolerance.
[[nodiscard]] constexpr bool atLeast(double a, double b)
{
    return a - b >= -Tolerance;
}
[[nodiscard]] constexpr bool lessThan(double a, double b)
{
    return a - b < -Tolerance;
}

} // namespace quorvel::Numbers
