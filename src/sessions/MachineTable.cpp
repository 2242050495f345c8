/*
 * Moves the machine table between the model and the timing file. ClearRow frees one row in place.
 * StoredMachines turns the rows into storage records in row order, and the save, restore and reset
 * functions build on that conversion. Restoring rebuilds every row from the stored records by
 * position. The resets replace all records with idle rows.
 */
#include "MachineTable.h"

#include "sessions/MachineTableModel.h"
#include "storage/RecordStores.h"

#include <algorithm>
#include <tuple>

namespace quorvel {

void ClearRow(MachineTableModel& table, int row)
{
    // Only the state becomes "未知": the Machine column keeps its label, so the freed row still
    // names its machine.
    table.setCell(row, MachineColumn::State, SessionState::Idle);
    for (const MachineColumn column :
         {MachineColumn::StartTime, MachineColumn::Elapsed, MachineColumn::Amount,
          MachineColumn::LimitMinutes, MachineColumn::Deposit, MachineColumn::StartDate,
          MachineColumn::Remark})
        table.setCell(row, column, QString());
}

QList<StoredMachine> StoredMachines(const MachineTableModel& table)
{
    QList<StoredMachine> machines;
    machines.reserve(table.rows().size());
    for (const MachineRow& row : table.rows())
        machines.append({row.machine, row.state, row.startTime, row.elapsed, row.amount,
                         row.limitMinutes, row.deposit, row.startDate, row.remark});
    return machines;
}

bool SaveMachineTable(const MachineTableModel& table, TimingTable& timing)
{
    // A table with fewer records than rows (a machine count raised in "mine.ini" by hand)
    // gains the missing records rather than losing rows.
    return timing.save(StoredMachines(table));
}

void RestoreMachineTable(MachineTableModel& table, TimingTable& timing, int machineCount)
{
    // Whether restoring changed anything against the file is discarded here.
    std::ignore = RestoreMachineTableChanged(table, timing, machineCount);
}

bool RestoreMachineTableChanged(MachineTableModel& table, TimingTable& timing, int machineCount)
{
    const QList<StoredMachine> stored = timing.load().machines;
    QList<MachineRow> rows;
    rows.reserve(machineCount);
    for (int number = 1; number <= machineCount; ++number) {
        // Machines beyond the stored records start idle: with 3 records and a count of 5, machines
        // 4 and 5 get idle rows.
        if (number > stored.size()) {
            rows.append(MachineRow::idle(number));
            continue;
        }
        const StoredMachine& machine = stored.at(number - 1);
        // The stored label is not read: the row's number decides it.
        rows.append({MachineLabel(number), machine.state, machine.startTime, machine.elapsed,
                     machine.amount, machine.limitMinutes, machine.deposit, machine.startDate,
                     machine.remark});
    }
    table.setRows(std::move(rows));
    // A save updates the first records in order and leaves any beyond the rows alone.
    const QList<StoredMachine> saved = StoredMachines(table);
    // True when the table has more rows than the file has records, or a leading record differs.
    // For example, with 5 records and 3 rows, only the first 3 are compared.
    return stored.size() < saved.size() ||
           !std::equal(saved.cbegin(), saved.cend(), stored.cbegin());
}

namespace {

void setIdleRows(MachineTableModel& table, int machineCount)
{
    QList<MachineRow> rows;
    for (int number = 1; number <= machineCount; ++number)
        rows.append(MachineRow::idle(number));
    table.setRows(std::move(rows));
}

} // namespace

bool ResetMachineRecords(MachineTableModel& table, TimingTable& timing, int machineCount)
{
    // Every row becomes idle before the conversion, so the whole record list is replaced with idle
    // machines.
    setIdleRows(table, machineCount);
    return timing.replace(StoredMachines(table));
}

bool ResetMachineRecords(MachineTableModel& table, RecordStores& stores, int machineCount,
                         const std::optional<AuditEntry>& entry)
{
    setIdleRows(table, machineCount);
    return stores.replaceMachines(StoredMachines(table), entry);
}

} // namespace quorvel
