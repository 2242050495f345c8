#include "RecordStores.h"

#include "storage/DatabaseSchemas.h"
#include "storage/RecordDatabases.h"

namespace quorvel {

RecordStores::RecordStores(int keyIterations)
    : databases_(std::make_unique<RecordDatabases>(keyIterations)), timing_(*databases_),
      ledger_(*databases_)
{}

RecordStores::~RecordStores() = default;

bool RecordStores::openTiming(const QString& path, const QByteArray& passPhrase)
{
    // A ledger opened on its own meanwhile would not commit with the new timing file: it
    // is opened again inside its connection.
    const QString ledgerPath = ledger_.isOpen() ? ledger_.path() : QString();
    closeLedger();
    const bool opened = databases_->OpenDatabase(path, TimingDatabaseAlias(), passPhrase);
    if (!ledgerPath.isEmpty())
        std::ignore = openLedger(ledgerPath, ledgerPassPhrase_); // as it opened before
    return opened;
}

bool RecordStores::openLedger(const QString& path, const QByteArray& passPhrase)
{
    ledgerPassPhrase_ = passPhrase;
    return databases_->OpenDatabase(path, LedgerDatabaseAlias(), passPhrase,
                                    timing_.isOpen() ? TimingDatabaseAlias() : QString());
}

bool RecordStores::createTiming(const QString& path, const QByteArray& passPhrase)
{
    return databases_->CreateDatabase(path, TimingDatabaseSchema(), passPhrase);
}

bool RecordStores::createLedger(const QString& path, const QByteArray& passPhrase)
{
    return databases_->CreateDatabase(path, LedgerDatabaseSchema(), passPhrase);
}

void RecordStores::closeTiming()
{
    if (databases_->SelectDatabase(TimingDatabaseAlias()))
        databases_->CloseCurrentDatabase();
}

void RecordStores::closeLedger()
{
    if (databases_->SelectDatabase(LedgerDatabaseAlias()))
        databases_->CloseCurrentDatabase();
}

void RecordStores::closeAll()
{
    databases_->CloseAllDatabases();
}

void RecordStores::declineTiming()
{
    databases_->declineDatabase(TimingDatabaseAlias());
}

void RecordStores::declineLedger()
{
    databases_->declineDatabase(LedgerDatabaseAlias());
}

void RecordStores::prepareKey(const QString& path, const QByteArray& passPhrase)
{
    databases_->prepareKey(path, passPhrase);
}

CheckoutWrite RecordStores::bookCheckout(const LedgerRecord& record,
                                         const QList<StoredMachine>& machines)
{
    if (!timing_.isOpen() && !timing_.isDeclined())
        return CheckoutWrite::TableRefused;
    if (ledger_.isDamaged())
        return CheckoutWrite::LedgerDamaged;
    if (!timing_.isOpen())
        return ledger_.append(record) ? CheckoutWrite::Booked : CheckoutWrite::LedgerRefused;
    // The ledger opens inside the timing file's connection whenever that is open: one batch
    // reaches both files.
    if (!ledger_.commitsWithTiming() || !databases_->SelectDatabase(TimingDatabaseAlias()))
        return CheckoutWrite::LedgerRefused;
    RecordDatabases::Batch both = databases_->startBatch();
    if (!both.isActive())
        return CheckoutWrite::TableRefused;
    if (!ledger_.write(record))
        return ledger_.isDamaged() ? CheckoutWrite::LedgerDamaged : CheckoutWrite::LedgerRefused;
    if (!timing_.write(machines))
        return CheckoutWrite::TableRefused;
    if (both.commit())
        return CheckoutWrite::Booked;
    // The commit writes both files; the one that cannot take a change is the one to name.
    return ledger_.isWritable() ? CheckoutWrite::TableRefused : CheckoutWrite::LedgerRefused;
}

QString RecordStores::lastError() const
{
    return databases_->lastError();
}

} // namespace quorvel
