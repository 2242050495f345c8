#pragma once

#include <QString>
#include <QStringView>
#include <array>

namespace quorvel {

// The states of a machine row, as its "状态" cell shows them.
namespace SessionState {
inline constexpr QStringView Idle = u"未知";        // no session
inline constexpr QStringView Timed = u"计时";       // paid at the end for the time used
inline constexpr QStringView Limited = u"限时";     // against a deposit, with a limit
inline constexpr QStringView CheckoutDue = u"结帐"; // the limit has been reached
} // namespace SessionState

// The nine columns of the machine table, in order.
enum class MachineColumn {
    Machine = 0,
    State,
    StartTime,
    Elapsed,
    Amount,
    LimitMinutes,
    Deposit,
    StartDate,
    Remark,
};
inline constexpr int MachineColumnCount = 9;

// One machine of the café. Every session fact is one of these texts: there is no other
// model of the sessions.
struct MachineRow
{
    QString machine;      // MachineLabel, e.g. "01号"
    QString state;        // a SessionState
    QString startTime;    // "HH:mm"
    QString elapsed;      // "H:mm"
    QString amount;       // yuan as plain decimal text
    QString limitMinutes; // whole minutes, time-limited sessions only
    QString deposit;      // as typed, time-limited sessions only
    QString startDate;    // "yyyyMMdd"
    QString remark;       // free text

    [[nodiscard]] const QString& cell(MachineColumn column) const;
    [[nodiscard]] QString& cell(MachineColumn column);

    // An idle row for machine `number`: its label, "未知", everything else empty.
    [[nodiscard]] static MachineRow idle(int number);

    friend bool operator==(const MachineRow&, const MachineRow&) = default;
};

// The last two digits of the machine number, zero-padded, and "号": 1 gives "01号".
[[nodiscard]] QString MachineLabel(int number);
// The same two digits alone: 1 gives "01".
[[nodiscard]] QString MachineNumberText(int number);
// The row a machine selector's text names: the text read as a number, minus one,
// truncated toward zero. Empty text names row -1, which does not exist.
[[nodiscard]] int RowFromSelectorText(const QString& selectorText);

} // namespace quorvel
