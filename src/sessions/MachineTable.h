#pragma once

#include "storage/AuditLog.h"
#include "storage/TimingTable.h"

#include <QList>

namespace quorvel {

class MachineTableModel;
class RecordStores;

// The machine table's mirror in the timing table: record k holds row k - 1, its nine
// cells in order.

// Writes every row into the timing table in one transaction, so that a crash leaves
// either the old or the new table. False when the table is not open or the write could
// not be committed; then the file holds what it held.
[[nodiscard]] bool SaveMachineTable(const MachineTableModel& table, TimingTable& timing);

// Rebuilds `machineCount` rows from the timing table; cell 0 is always the machine's own
// label. Machines missing from the table, or that a read stopping part way did not reach,
// give idle rows; the table then takes no save (TimingTable::isPartlyRead).
void RestoreMachineTable(MachineTableModel& table, TimingTable& timing, int machineCount);

// RestoreMachineTable, and whether the rows differ from the stored records, so that a
// save would change the file: records missing, or a stored label not the row's own.
[[nodiscard]] bool RestoreMachineTableChanged(MachineTableModel& table, TimingTable& timing,
                                              int machineCount);

// One idle row per machine, and the timing table rewritten to hold exactly them. False
// when the table could not be rewritten.
[[nodiscard]] bool ResetMachineRecords(MachineTableModel& table, TimingTable& timing,
                                       int machineCount);
// The same, with the log entry of the action that cleared the timings in the same commit.
[[nodiscard]] bool ResetMachineRecords(MachineTableModel& table, RecordStores& stores,
                                       int machineCount, const std::optional<AuditEntry>& entry);

// The row back to idle: state "未知", the session's seven columns and the remark emptied,
// the label kept. The caller saves.
void ClearRow(MachineTableModel& table, int row);

// The rows as the timing table stores them.
[[nodiscard]] QList<StoredMachine> StoredMachines(const MachineTableModel& table);

} // namespace quorvel
