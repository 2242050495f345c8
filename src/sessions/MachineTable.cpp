#include "MachineTable.h"

#include "sessions/MachineTableModel.h"
#include "storage/DatabaseSchemas.h"
#include "storage/RecordDatabases.h"

namespace quorvel {

const QStringList& TimingFieldNames()
{
    static const QStringList names = [] {
        QStringList fields;
        for (const FieldDefinition& field : TimingDatabaseSchema())
            fields.append(field.name);
        return fields;
    }();
    return names;
}

void ClearRow(MachineTableModel& table, int row)
{
    table.setCell(row, MachineColumn::State, SessionState::Idle);
    for (const MachineColumn column :
         {MachineColumn::StartTime, MachineColumn::Elapsed, MachineColumn::Amount,
          MachineColumn::LimitMinutes, MachineColumn::Deposit, MachineColumn::StartDate,
          MachineColumn::Remark})
        table.setCell(row, column, QString());
}

bool SaveMachineTable(const MachineTableModel& table, RecordDatabases& databases)
{
    if (!databases.SelectDatabase(TimingDatabaseAlias()))
        return false;
    const QStringList& fields = TimingFieldNames();
    RecordDatabases::Batch batch = databases.startBatch();
    bool written = true;
    // The database holds one record per machine; should it hold fewer (a machine count
    // raised in "mine.ini" by hand), the missing records are added rather than rows lost.
    for (int missing = static_cast<int>(table.rows().size()) - databases.RecordCount(); missing > 0;
         --missing)
        written = databases.AppendBlankRecord() && written;
    databases.GoFirstRecord();
    for (const MachineRow& row : table.rows()) {
        for (int column = 0; column < MachineColumnCount; ++column)
            written = databases.WriteField(fields.at(column),
                                           row.cell(static_cast<MachineColumn>(column))) &&
                      written;
        databases.SkipRecords();
    }
    return batch.commit() && written;
}

void RestoreMachineTable(MachineTableModel& table, RecordDatabases& databases, int machineCount)
{
    QList<MachineRow> rows;
    const int recordCount =
        databases.SelectDatabase(TimingDatabaseAlias()) ? databases.RecordCount() : 0;
    // One read transaction for the whole table: each read on its own would check the file
    // for changes and decipher its first page again, nine times a row. It writes nothing,
    // so it ends with a rollback.
    const RecordDatabases::Batch reading = databases.startBatch();
    databases.GoFirstRecord();
    const QStringList& fields = TimingFieldNames();
    for (int number = 1; number <= machineCount; ++number) {
        MachineRow row = MachineRow::idle(number);
        if (number <= recordCount) {
            // The stored label is not read: the row's number decides it.
            for (int column = 1; column < MachineColumnCount; ++column)
                row.cell(static_cast<MachineColumn>(column)) =
                    databases.ReadText(fields.at(column));
        }
        rows.append(row);
        databases.SkipRecords();
    }
    table.setRows(std::move(rows));
}

bool ResetMachineRecords(MachineTableModel& table, RecordDatabases& databases, int machineCount)
{
    QList<MachineRow> rows;
    for (int number = 1; number <= machineCount; ++number)
        rows.append(MachineRow::idle(number));
    table.setRows(std::move(rows));

    if (!databases.SelectDatabase(TimingDatabaseAlias()))
        return false;
    // Clearing, the blank records and the rows go into the file as one change.
    RecordDatabases::Batch batch = databases.startBatch();
    bool written = databases.ClearRecords();
    for (int number = 1; number <= machineCount; ++number)
        written = databases.AppendBlankRecord() && written;
    written = SaveMachineTable(table, databases) && written;
    return batch.commit() && written;
}

} // namespace quorvel
