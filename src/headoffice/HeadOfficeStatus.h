#pragma once

#include <QString>

namespace quorvel {

// What the counter shows of its head office: every fact sent, some waiting, no way to send
// them now, some refused by the head office for what they hold, or an outbox that cannot be
// read, so that what waits is not known.
struct HeadOfficeStatus
{
    enum class State { Synced, Pending, Unreachable, Refused, Unknown };

    State state = State::Pending;
    qint64 pending = 0;
    qint64 refused = 0; // kept in the history with their reasons
    // For the panel's tooltip: why the head office cannot be reached, why it refused the
    // oldest refused fact, or why the outbox cannot be read.
    QString reason;

    // "总店：已同步", "总店：待发送 N 条", "总店：无法连接", "总店：拒收 N 条",
    // "总店：待发送数不明".
    [[nodiscard]] QString text() const;

    friend bool operator==(const HeadOfficeStatus&, const HeadOfficeStatus&) = default;
};

} // namespace quorvel
