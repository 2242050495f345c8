#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace quorvel {

// Money added exactly, as the decimal amounts the ledger shows: each single-precision
// amount as its text of at most 7 significant digits, counted in ten-thousandths of a yuan
// in 64 bits. Adding the floats themselves drifts: 10,000 × 1.1 in single precision comes
// to 10999.52, half a yuan short.
class MoneySum
{
public:
    // The amount's count of ten-thousandths; nothing when its text has digits below a
    // ten-thousandth or the count would not fit in 64 bits (only a ledger edited by hand
    // holds such amounts).
    [[nodiscard]] static std::optional<std::int64_t> tenThousandthsOf(float amount);
    // The same, read from the amount's text itself: what tenThousandthsOf gives, more slowly.
    [[nodiscard]] static std::optional<std::int64_t> tenThousandthsOfText(float amount);

    // A sum already counted: exact in ten-thousandths, or only near when an amount in it
    // could not be counted.
    [[nodiscard]] static MoneySum ofTenThousandths(std::int64_t count);
    [[nodiscard]] static MoneySum approximately(double value);
    // A sum read back from its text(): exact when the text has at most four decimals.
    [[nodiscard]] static MoneySum ofText(const QString& text);

    void add(float amount) { add(amount, tenThousandthsOf(amount)); }
    // Adds another sum: exact while both are.
    void add(const MoneySum& other);
    // The same, with the count already made by tenThousandthsOf(amount).
    void add(float amount, std::optional<std::int64_t> tenThousandths);

    // The program's plain number text of the sum: "22.5", "0", "-3.25". Exact while every
    // amount was; after an amount that cannot be counted, the nearest double of the sum.
    [[nodiscard]] QString text() const;
    // The sum as a double, for drawing it.
    [[nodiscard]] double value() const;
    [[nodiscard]] bool exact() const { return exact_; }

    friend bool operator==(const MoneySum&, const MoneySum&) = default;

private:
    std::int64_t tenThousandths_ = 0;
    bool exact_ = true;
    double approximate_ = 0; // used once exact_ is false
};

} // namespace quorvel
