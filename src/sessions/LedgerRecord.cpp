#include "LedgerRecord.h"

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

} // namespace quorvel
