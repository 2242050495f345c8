#pragma once

#include "platform/MoneySum.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

namespace quorvel {

class AuditLog;
class Outbox;
class RecordDatabases;

// One collection: the ledger records it archived and their exact totals.
struct Shift
{
    qint64 number = 0;      // 1 for the first collection
    QDateTime from;         // the previous shift's end, or the first record's time
    QDateTime to;           // when the money was collected
    QString operatorName;   // who collected it
    qint64 recordCount = 0; // 笔数
    MoneySum total;         // 总额: the records' amounts due
    MoneySum actualTotal;   // 实收: what was charged
};

// The archive of collections in the history's file: every ledger record a collection took,
// under the shift it made, and a row per shift with its totals and the newest entry of the
// audit log it saw (checked by AuditLog). A collection is one commit with the ledger's
// emptying (RecordStores::collect).
class ShiftArchive
{
public:
    ShiftArchive(RecordDatabases& databases, AuditLog& log, Outbox& outbox)
        : databases_(databases), log_(log), outbox_(outbox)
    {}
    ShiftArchive(const ShiftArchive&) = delete;
    ShiftArchive& operator=(const ShiftArchive&) = delete;

    // The shifts' table a new history file is made with; the archived records' table comes
    // from the record databases' schema.
    [[nodiscard]] static QByteArray table();

private:
    friend class History;
    // A collection's part in the history, inside a batch the caller holds with the ledger:
    // every ledger record copied in under a new shift, its "收帐" entry, and the shift.
    [[nodiscard]] std::optional<Shift> archive(const QString& operatorName, const QDateTime& now);

    RecordDatabases& databases_;
    AuditLog& log_;
    Outbox& outbox_;
};

} // namespace quorvel
