/*
 * Gives the program its view of the ledger file. State queries and writes go to RecordDatabases
 * under the ledger's alias, and StoredMoney converts amounts to and from the single-precision form
 * the file keeps. Writes name their fields in an order of their own. Reads go through readFields,
 * whose order the Column enum indexes, so Row's accessors pick each field by its position.
 */
#include "Ledger.h"

#include "platform/Numbers.h"
#include "storage/DatabaseSchemas.h"
#include "storage/RecordDatabases.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvel {
namespace {

// The fields in the order Ledger::Row reads them.
enum Column { Machine, Amount, Date, Operator, ChargeWay, ActualCharge };

// Row reads each field by its position in this list, so this order must match Column's: moving a
// name without its enumerator makes Row return another field.
const QStringList& readFields()
{
    static const QStringList fields{QStringLiteral("机器号"),   QStringLiteral("金额2"),
                                    QStringLiteral("日期"),     QStringLiteral("管理员"),
                                    QStringLiteral("收费方式"), QStringLiteral("实际收费")};
    return fields;
}

} // namespace

StoredMoney StoredMoney::of(double amount)
{
    // NaN has no amount to stand for: it becomes the default zero.
    if (std::isnan(amount))
        return {};
    // The double is clamped before the cast, so an out-of-range amount never becomes a float
    // infinity: 1e40 is stored as about 3.4028235e38, and an infinite amount as the same bound
    // with its sign.
    constexpr double largest = std::numeric_limits<float>::max();
    return {static_cast<float>(std::clamp(amount, -largest, largest))};
}

QString StoredMoney::text() const
{
    return Numbers::toTextSingle(value);
}

QString Ledger::fileName()
{
    return LedgerDatabaseFileName();
}

bool Ledger::isOpen() const
{
    return databases_.isDatabaseOpen(LedgerDatabaseAlias());
}

bool Ledger::isDeclined() const
{
    return databases_.isDatabaseDeclined(LedgerDatabaseAlias());
}

bool Ledger::isWritable() const
{
    return databases_.isDatabaseWritable(LedgerDatabaseAlias());
}

bool Ledger::commitsWithTiming() const
{
    return databases_.commitTogether(LedgerDatabaseAlias(), TimingDatabaseAlias());
}

WriteTrouble Ledger::trouble() const
{
    return databases_.troubleOf(LedgerDatabaseAlias());
}

bool Ledger::isDamaged() const
{
    return databases_.isDatabaseDamaged(LedgerDatabaseAlias());
}

QString Ledger::path() const
{
    return databases_.databasePath(LedgerDatabaseAlias());
}

bool Ledger::write(const LedgerRecord& record)
{
    // Names the fields in the order of the values below, which differs from readFields; both
    // amounts are widened to double for the call.
    static const QStringList fields{QStringLiteral("日期"),     QStringLiteral("管理员"),
                                    QStringLiteral("机器号"),   QStringLiteral("金额2"),
                                    QStringLiteral("实际收费"), QStringLiteral("收费方式")};
    return databases_.appendRecord(
        LedgerDatabaseAlias(), fields,
        {record.date, record.operatorName, record.machine, static_cast<double>(record.amount.value),
         static_cast<double>(record.actualCharge.value), record.chargeWay});
}

bool Ledger::append(const LedgerRecord& record)
{
    // A damaged file takes no more records: false comes back before any batch starts.
    if (isDamaged())
        return false;
    RecordDatabases::Batch batch = databases_.startBatch(LedgerDatabaseAlias());
    // If the batch is not active or write fails, commit is skipped, so the record is not
    // committed.
    return batch.isActive() && write(record) && batch.commit();
}

FileResult Ledger::readAll(const std::function<void(const Row&)>& onRecord)
{
    if (!isOpen())
        return {path(), WriteTrouble::NotOpen, QStringLiteral("the ledger is not open")};
    if (databases_.readAllRecords(LedgerDatabaseAlias(), readFields(),
                                  [&](const RecordRow& record) {
                                      // Row only holds a reference to the RecordRow, so it must
                                      // not outlive this call; the lambda returns true for every
                                      // record.
                                      onRecord(Row(record));
                                      return true;
                                  }))
        return FileResult::done(path());
    // A file that opened under its pass phrase and then does not decipher is damaged.
    FileResult failed = databases_.failedAt(path());
    if (isDamaged() || failed.trouble == WriteTrouble::Unreadable)
        failed.trouble = WriteTrouble::Damaged;
    return failed;
}

int Ledger::count() const
{
    return databases_.RecordCount(LedgerDatabaseAlias());
}

QByteArrayView Ledger::Row::machine() const
{
    return record_.utf8(Machine);
}

StoredMoney Ledger::Row::amount() const
{
    return {record_.single(Amount)};
}

std::optional<StoredDateTime> Ledger::Row::date() const
{
    return record_.dateTime(Date);
}

QByteArrayView Ledger::Row::dateText() const
{
    return record_.utf8(Date);
}

QByteArrayView Ledger::Row::operatorName() const
{
    return record_.utf8(Operator);
}

QByteArrayView Ledger::Row::chargeWay() const
{
    return record_.utf8(ChargeWay);
}

StoredMoney Ledger::Row::actualCharge() const
{
    return {record_.single(ActualCharge)};
}

} // namespace quorvel
