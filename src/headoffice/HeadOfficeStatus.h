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
    // The first entry of the café's log where the head office holds another; 0 when the
    // two agree or were not compared.
    qint64 logDiffersFrom = 0;

    // "总店：已同步", "总店：待发送 N 条", "总店：无法连接", "总店：拒收 N 条",
    // "总店：待发送数不明"; "总店：记录不符" whatever else holds, while the log differs.
    [[nodiscard]] QString text() const;
    // "本店的操作记录与总店保存的不符：第N条起不同。", empty while the log agrees.
    [[nodiscard]] QString logDifference() const;

    friend bool operator==(const HeadOfficeStatus&, const HeadOfficeStatus&) = default;
};

} // namespace quorvel
