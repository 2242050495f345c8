#include "LedgerRecord.h"

#include "sessions/MachineTable.h"
#include "sessions/MachineTableModel.h"
#include "storage/DatabaseSchemas.h"
#include "storage/RecordDatabases.h"

namespace quorvel {

bool AppendLedgerRecord(RecordDatabases& databases, const LedgerRecord& record)
{
    if (!databases.SelectDatabase(LedgerDatabaseAlias()))
        return false;
    RecordDatabases::Batch batch = databases.startBatch();
    const bool written = databases.AppendBlankRecord() &&
                         databases.WriteField(QStringLiteral("日期"), record.date) &&
                         databases.WriteField(QStringLiteral("管理员"), record.operatorName) &&
                         databases.WriteField(QStringLiteral("机器号"), record.machine) &&
                         databases.WriteField(QStringLiteral("金额2"), record.amount) &&
                         databases.WriteField(QStringLiteral("实际收费"), record.actualCharge) &&
                         databases.WriteField(QStringLiteral("收费方式"), record.chargeWay);
    return written && batch.commit();
}

CheckoutBooking BookCheckout(MachineTableModel& table, RecordDatabases& databases, int row,
                             const LedgerRecord& record)
{
    const MachineRow before = table.row(row);
    if (!databases.IsDatabaseOpen(TimingDatabaseAlias()) &&
        !databases.IsDatabaseDeclined(TimingDatabaseAlias()))
        return CheckoutBooking::TableRefused;
    if (databases.IsDatabaseDamaged(LedgerDatabaseAlias()))
        return CheckoutBooking::LedgerDamaged;
    RecordDatabases::Batch both;
    if (databases.CommitTogether(LedgerDatabaseAlias(), TimingDatabaseAlias()) &&
        databases.SelectDatabase(LedgerDatabaseAlias()))
        both = databases.startBatch();
    if (!AppendLedgerRecord(databases, record))
        return CheckoutBooking::LedgerRefused;
    ClearRow(table, row);
    const bool saved = SaveMachineTable(table, databases);
    // Without a timing database (the operator declined to create one) the table lives in
    // memory only, as chosen: nothing was refused.
    if (!both.isActive())
        return saved || !databases.IsDatabaseOpen(TimingDatabaseAlias())
                   ? CheckoutBooking::Booked
                   : CheckoutBooking::BookedTableNotSaved;
    if (saved && both.commit())
        return CheckoutBooking::Booked;
    table.setRow(row, before);
    return saved && !databases.IsDatabaseWritable(LedgerDatabaseAlias())
               ? CheckoutBooking::LedgerRefused
               : CheckoutBooking::TableRefused;
}

} // namespace quorvel
