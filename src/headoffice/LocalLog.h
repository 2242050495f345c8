#pragma once

#include <QByteArray>
#include <optional>

namespace quorvel {

// The counter's own log as the comparison with the head office reads it. Nothing, from
// either, when the log cannot be read now.
class LocalLog
{
public:
    virtual ~LocalLog() = default;

    // The hash the entry `number` carries, hexadecimal; empty when the log holds none.
    [[nodiscard]] virtual std::optional<QByteArray> hash(qint64 number) = 0;
    // How many entries the log holds numbered from `from` to `to`, both included.
    [[nodiscard]] virtual std::optional<qint64> count(qint64 from, qint64 to) = 0;
};

} // namespace quorvel
