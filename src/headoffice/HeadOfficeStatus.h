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
    // The first entry of the café's log where the head office holds another; 0 when the
    // two agree or were not compared.
    qint64 logDiffersFrom = 0;

    // "总店：已同步", "总店：待发送 N 条", "总店：无法连接"; "总店：记录不符" whatever else
    // holds, while the log differs.
    [[nodiscard]] QString text() const;
    // "本店的操作记录与总店保存的不符：第N条起不同。", empty while the log agrees.
    [[nodiscard]] QString logDifference() const;

    friend bool operator==(const HeadOfficeStatus&, const HeadOfficeStatus&) = default;
};

} // namespace quorvel
