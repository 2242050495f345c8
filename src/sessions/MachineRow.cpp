/*
 * Maps each column to its text cell in a row, and builds labels and row numbers from machine
 * numbers.
 */
#include "MachineRow.h"

#include "platform/Numbers.h"

namespace quorvel {

const QString& MachineRow::cell(MachineColumn column) const
{
    // The const overload reuses the mutable switch; only a const reference is handed back, so the
    // row is not changed through it.
    return const_cast<MachineRow*>(this)->cell(column);
}

QString& MachineRow::cell(MachineColumn column)
{
    switch (column) {
    case MachineColumn::Machine:
        return machine;
    case MachineColumn::State:
        return state;
    case MachineColumn::StartTime:
        return startTime;
    case MachineColumn::Elapsed:
        return elapsed;
    case MachineColumn::Amount:
        return amount;
    case MachineColumn::LimitMinutes:
        return limitMinutes;
    case MachineColumn::Deposit:
        return deposit;
    case MachineColumn::StartDate:
        return startDate;
    case MachineColumn::Remark:
        return remark;
    }
    // Reached only by a MachineColumn value outside the nine enumerators, such as a cast integer.
    Q_UNREACHABLE();
}

MachineRow MachineRow::idle(int number)
{
    MachineRow row;
    row.machine = MachineLabel(number);
    row.state = SessionState::Idle.toString();
    return row;
}

QString MachineNumberText(int number)
{
    // 100 becomes "00", as the labels do.
    return Numbers::twoDigits(number);
}

QString MachineLabel(int number)
{
    return MachineNumberText(number) + u'号';
}

int RowFromSelectorText(const QString& selectorText)
{
    // "05" gives row 4, and empty text reads as 0, giving -1.
    return Numbers::truncate(Numbers::toNumber(selectorText) - 1);
}

} // namespace quorvel
