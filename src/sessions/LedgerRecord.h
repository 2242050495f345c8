#pragma once

#include <QDateTime>
#include <QString>

namespace quorvel {

class MachineTableModel;
class RecordDatabases;

// One finished session in the ledger database "zb".
struct LedgerRecord
{
    QDateTime date;          // "日期": when the check-out was confirmed
    QString operatorName;    // "管理员": the operator who took the money
    QString machine;         // "机器号": the machine's label, e.g. "01号"
    double amount = 0;       // "金额2": the amount due
    double actualCharge = 0; // "实际收费": what was charged
    QString chargeWay;       // "收费方式": "按金额" or "按实收"
};

// Appends the record in one transaction. False when the ledger database is not open or
// the record could not be committed: then nothing of it is in the file.
[[nodiscard]] bool AppendLedgerRecord(RecordDatabases& databases, const LedgerRecord& record);

enum class CheckoutBooking {
    Booked,              // the record is in the ledger and the freed row in the table
    LedgerRefused,       // nothing written: the session runs on
    LedgerDamaged,       // nothing written into a ledger known to be damaged
    TableRefused,        // nothing written: the session runs on
    BookedTableNotSaved, // the record is in; the open timing database refused the freed row
};

// The check-out's writes: the ledger record appended and the row freed. Where the ledger
// commits together with the timing database (see RecordDatabases::OpenDatabase) both
// reach their files in one commit, so that no crash can leave a session both booked and
// running. A timing database that failed (rather than being declined) takes no check-out,
// and neither does a ledger found damaged, whose records might never be read back.
// Otherwise the record is committed first and the table saved after it: a
// crash in between leaves the session booked and running rather than lost. Whatever is
// not written leaves the row as it was.
[[nodiscard]] CheckoutBooking BookCheckout(MachineTableModel& table, RecordDatabases& databases,
                                           int row, const LedgerRecord& record);

} // namespace quorvel
