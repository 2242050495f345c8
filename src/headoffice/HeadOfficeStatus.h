#pragma once

#include <QString>

namespace quorvel {

// What the counter shows of its head office: every fact sent, some waiting, or no way to
// send them now.
struct HeadOfficeStatus
{
    enum class State { Synced, Pending, Unreachable };

    State state = State::Pending;
    qint64 pending = 0;
    QString reason; // why the head office cannot be reached, for the panel's tooltip

    // "总店：已同步", "总店：待发送 N 条", "总店：无法连接".
    [[nodiscard]] QString text() const;

    friend bool operator==(const HeadOfficeStatus&, const HeadOfficeStatus&) = default;
};

} // namespace quorvel
