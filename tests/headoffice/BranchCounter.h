#pragma once

#include "TestKeyLimits.h"
#include "storage/RecordStores.h"

#include <QDir>
#include <QString>
#include <memory>

namespace quorvel::test {

// A branch's counter as far as its head office sees it: the record databases in a folder,
// with the outbox queueing, and check-outs booked one after another. Record n is checked
// out at a time, on a machine and for amounts that only n gives.
class BranchCounter
{
public:
    explicit BranchCounter(const QString& folder)
        : folder_(folder), stores_(std::make_unique<RecordStores>(QuickDatabaseKeyIterations))
    {}

    // Opens the files, making those that are missing.
    [[nodiscard]] bool open()
    {
        const QString timing = path(TimingTable::fileName());
        const QString ledger = path(Ledger::fileName());
        if (!QFile::exists(timing) && !stores_->createTiming(timing, TestPassPhrase))
            return false;
        if (!QFile::exists(ledger) && !stores_->createLedger(ledger, TestPassPhrase))
            return false;
        if (!stores_->openTiming(timing, TestPassPhrase) ||
            !stores_->openLedger(ledger, TestPassPhrase) ||
            !stores_->openHistory(path(History::fileName()), TestPassPhrase))
            return false;
        stores_->history().outbox().setQueueing(true);
        return true;
    }

    [[nodiscard]] static LedgerRecord record(int n)
    {
        return {QDateTime(QDate(2026, 12, 1), QTime(0, 0)).addSecs(n * 60),
                QStringLiteral("张三"),
                QStringLiteral("%1号").arg(n % 99 + 1, 2, 10, QLatin1Char('0')),
                StoredMoney::of((n % 97 + 1) * 0.1),
                StoredMoney::of((n % 13 + 1) * 0.5),
                QStringLiteral("按实收")};
    }

    // Books check-outs n = first … first + count - 1, each with its log entry.
    [[nodiscard]] bool book(int first, int count)
    {
        for (int n = first; n < first + count; ++n) {
            const LedgerRecord r = record(n);
            const AuditEntry entry{r.date, r.operatorName, QStringLiteral("下机"), r.machine,
                                   QStringLiteral("应收%1").arg(r.amount.text())};
            if (stores_->bookCheckout(r, {}, entry) != CheckoutWrite::Booked)
                return false;
        }
        return true;
    }

    [[nodiscard]] RecordStores& stores() { return *stores_; }
    [[nodiscard]] Outbox& outbox() { return stores_->history().outbox(); }

private:
    [[nodiscard]] QString path(const QString& name) const { return QDir(folder_).filePath(name); }

    QString folder_;
    std::unique_ptr<RecordStores> stores_;
};

} // namespace quorvel::test
