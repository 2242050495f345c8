#pragma once

#include <QDateTime>
#include <QString>

namespace quorvel {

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

} // namespace quorvel
