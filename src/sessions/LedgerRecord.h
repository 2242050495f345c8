#pragma once

#include "storage/Ledger.h"
#include "storage/RecordStores.h"

namespace quorvel {

class MachineTableModel;

// The check-out's writes: the ledger record appended and the row freed, in one commit of
// both files (see RecordStores::bookCheckout), so that no crash can leave a session both
// booked and running, or neither. Whatever is not written leaves the row as it was.
// The check-out's log entry commits with them.
[[nodiscard]] CheckoutWrite BookCheckout(MachineTableModel& table, RecordStores& stores, int row,
                                         const LedgerRecord& record,
                                         const std::optional<AuditEntry>& entry = {});

} // namespace quorvel
