/*
 * Books a check-out against the table and the record stores, and puts the row back when the write
 * is not booked.
 */
#include "LedgerRecord.h"

#include "sessions/MachineTable.h"
#include "sessions/MachineTableModel.h"

namespace quorvel {

CheckoutWrite BookCheckout(MachineTableModel& table, RecordStores& stores, int row,
                           const LedgerRecord& record, const std::optional<AuditEntry>& entry)
{
    const MachineRow before = table.row(row);
    // The row is cleared before the write, because StoredMachines reads the table and must carry
    // the freed row.
    ClearRow(table, row);
    const CheckoutWrite written = stores.bookCheckout(record, StoredMachines(table), entry);
    if (written != CheckoutWrite::Booked)
        table.setRow(row, before);
    return written;
}

} // namespace quorvel
