#pragma once

namespace quorvel {

class RecordDatabases;

// Deletes every record of the ledger database in one transaction: it commits whole, or
// leaves every record in place and returns false (the ledger is not open, its file cannot
// be written).
[[nodiscard]] bool DeleteAllLedgerRecords(RecordDatabases& databases);

} // namespace quorvel
