#pragma once

#include <QString>

namespace quorvel {

class MachineTableModel;
class RecordDatabases;

// The machine table's mirror in the timing database: record k holds row k - 1, its
// nine cells in the text fields "机器" … "备注2" (the date column lives in "备注", the
// remark in "备注2").

// Writes every row into the timing database in one transaction, so that a crash leaves
// either the old or the new table. False when the database is not open or the write
// could not be committed. "bak" is the current database afterwards.
[[nodiscard]] bool SaveMachineTable(const MachineTableModel& table, RecordDatabases& databases);

// Rebuilds `machineCount` rows from the timing database's records; cell 0 is always the
// machine's own label. Records missing from the database give idle rows.
void RestoreMachineTable(MachineTableModel& table, RecordDatabases& databases, int machineCount);

// One idle row per machine, and as many blank records in the timing database, then the
// rows written into it. False when the database could not be rewritten.
[[nodiscard]] bool ResetMachineRecords(MachineTableModel& table, RecordDatabases& databases,
                                       int machineCount);

// The row back to idle: state "未知", the session's seven columns and the remark emptied,
// the label kept. The caller saves.
void ClearRow(MachineTableModel& table, int row);

// The field of the timing database that holds each column, in column order.
[[nodiscard]] const QStringList& TimingFieldNames();

} // namespace quorvel
