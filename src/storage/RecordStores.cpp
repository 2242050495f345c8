#include "RecordStores.h"

#include "storage/DatabaseSchemas.h"
#include "storage/HistorySchema.h"
#include "storage/RecordDatabases.h"

#include <QFileInfo>

namespace quorvel {

RecordStores::RecordStores(int keyIterations)
    : databases_(std::make_unique<RecordDatabases>(keyIterations)), timing_(*databases_),
      ledger_(*databases_), history_(*databases_)
{}

RecordStores::~RecordStores() = default;

FileResult RecordStores::openTiming(const QString& path, const QByteArray& passPhrase)
{
    // A ledger opened on its own meanwhile would not commit with the new timing file: it
    // is opened again inside its connection.
    const QString ledgerPath = ledger_.isOpen() ? ledger_.path() : QString();
    closeLedger();
    timing_.partlyRead_ = false; // a file opened anew has not been read yet
    const bool opened = databases_->OpenDatabase(path, TimingDatabaseAlias(), passPhrase);
    const FileResult result = opened ? FileResult::done(path) : databases_->failedAt(path);
    if (!ledgerPath.isEmpty())
        std::ignore = openLedger(ledgerPath, ledgerPassPhrase_); // as it opened before
    placeHistory();
    return result;
}

FileResult RecordStores::openLedger(const QString& path, const QByteArray& passPhrase)
{
    ledgerPassPhrase_ = passPhrase;
    const FileResult result =
        databases_->OpenDatabase(path, LedgerDatabaseAlias(), passPhrase,
                                 timing_.isOpen() ? TimingDatabaseAlias() : QString())
            ? FileResult::done(path)
            : databases_->failedAt(path);
    placeHistory();
    return result;
}

bool RecordStores::openHistory(const QString& path, const QByteArray& passPhrase)
{
    historyPath_.clear();
    historyRefusal_ = {};
    databases_->CloseDatabase(HistoryDatabaseAlias());
    if (!QFileInfo::exists(path) &&
        !databases_->CreateDatabase(path, HistoryDatabaseSchema(), passPhrase,
                                    HistorySchema::newFile()))
        return false;
    const QString host = timing_.isOpen()   ? TimingDatabaseAlias()
                         : ledger_.isOpen() ? LedgerDatabaseAlias()
                                            : QString();
    if (!databases_->OpenDatabase(path, HistoryDatabaseAlias(), passPhrase, host))
        return false;
    // An older file is brought to this program's version, one that cannot be written is
    // read as it is, and a later program's file is left as it is, unused.
    historyRefusal_ = HistorySchema(*databases_).bringUp(history_.isWritable());
    if (historyRefusal_.reason != HistoryRefusal::Reason::None) {
        databases_->CloseDatabase(HistoryDatabaseAlias());
        return false;
    }
    RecordFacts& facts = history_.outbox().recordFacts_;
    historyPath_ = path;
    historyPassPhrase_ = passPhrase;
    // The records booked while it was away get their facts, when the café sends them.
    std::ignore = facts.catchUpNow();
    return true;
}

void RecordStores::placeHistory()
{
    if (historyPath_.isEmpty())
        return;
    const QString host = timing_.isOpen()   ? TimingDatabaseAlias()
                         : ledger_.isOpen() ? LedgerDatabaseAlias()
                                            : QString();
    const bool placed =
        history_.isOpen() &&
        (host.isEmpty() ? databases_->sqlSchema(HistoryDatabaseAlias()) == "\"main\""
                        : databases_->commitTogether(HistoryDatabaseAlias(), host));
    if (!placed) {
        databases_->CloseDatabase(HistoryDatabaseAlias());
        if (!databases_->OpenDatabase(historyPath_, HistoryDatabaseAlias(), historyPassPhrase_,
                                      host)) {
            loseHistory();
            return;
        }
    }
    // A ledger that joins the history now takes it to the current version, if the opening
    // had to stop short of the step that needs it, and its records are caught up; a
    // history that cannot learn which records have their facts could not mark the next one.
    if (history_.isWritable() &&
        HistorySchema(*databases_).bringUp(true).reason != HistoryRefusal::Reason::None) {
        loseHistory();
        return;
    }
    RecordFacts& facts = history_.outbox().recordFacts_;
    std::ignore = facts.catchUpNow();
}

void RecordStores::loseHistory()
{
    if (historyPath_.isEmpty())
        return;
    historyPath_.clear();
    databases_->CloseDatabase(HistoryDatabaseAlias());
    if (historyLost_)
        historyLost_();
}

bool RecordStores::historyCommitsWith(const QString& alias) const
{
    return !historyPath_.isEmpty() && databases_->commitTogether(HistoryDatabaseAlias(), alias);
}

bool RecordStores::withHistory(const QString& alias, bool historyPart,
                               const std::function<bool(bool)>& write)
{
    if (!historyPart || !historyCommitsWith(alias))
        return write(false);
    if (write(true))
        return true;
    // Whether the history was to blame shows when the change goes through without it.
    if (!write(false))
        return false;
    loseHistory();
    return true;
}

FileResult RecordStores::createTiming(const QString& path, const QByteArray& passPhrase)
{
    return databases_->CreateDatabase(path, TimingDatabaseSchema(), passPhrase)
               ? FileResult::done(path)
               : databases_->failedAt(path);
}

FileResult RecordStores::createLedger(const QString& path, const QByteArray& passPhrase)
{
    return databases_->CreateDatabase(path, LedgerDatabaseSchema(), passPhrase)
               ? FileResult::done(path)
               : databases_->failedAt(path);
}

void RecordStores::closeTiming()
{
    timing_.partlyRead_ = false;
    databases_->CloseDatabase(TimingDatabaseAlias());
    placeHistory();
}

void RecordStores::closeLedger()
{
    databases_->CloseDatabase(LedgerDatabaseAlias());
    placeHistory();
}

void RecordStores::closeAll()
{
    historyPath_.clear();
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

bool RecordStores::preparedKeysReady() const
{
    return databases_->preparedKeysReady();
}

CheckoutWrite RecordStores::bookCheckout(const LedgerRecord& record,
                                         const QList<StoredMachine>& machines,
                                         const std::optional<AuditEntry>& entry)
{
    if (!timing_.isOpen() && !timing_.isDeclined())
        return CheckoutWrite::TableRefused;
    if (ledger_.isDamaged())
        return CheckoutWrite::LedgerDamaged;
    // The ledger opens inside the timing file's connection whenever that is open: one batch
    // reaches both files, and the history's part with them. A declined timing table takes
    // nothing, the machines living in memory: the batch is the ledger's and the history's.
    const bool withTable = timing_.isOpen();
    if (withTable && !ledger_.commitsWithTiming())
        return CheckoutWrite::LedgerRefused;
    CheckoutWrite written = CheckoutWrite::LedgerRefused;
    // Every check-out has a part in the history: its record marked, with its fact.
    std::ignore = withHistory(
        withTable ? TimingDatabaseAlias() : LedgerDatabaseAlias(), true, [&](bool logged) {
            written = writeCheckout(record, withTable ? &machines : nullptr,
                                    logged ? entry : std::optional<AuditEntry>(), logged);
            return written == CheckoutWrite::Booked;
        });
    return written;
}

CheckoutWrite RecordStores::writeCheckout(const LedgerRecord& record,
                                          const QList<StoredMachine>* machines,
                                          const std::optional<AuditEntry>& entry, bool logged)
{
    // Without the table, a batch that fails for any other reason than the ledger's own
    // failed in the history, and is tried again without it.
    const CheckoutWrite refused =
        machines ? CheckoutWrite::TableRefused : CheckoutWrite::LedgerRefused;
    RecordDatabases::Batch batch =
        databases_->startBatch(machines ? TimingDatabaseAlias() : LedgerDatabaseAlias());
    if (!batch.isActive())
        return refused;
    if (!ledger_.write(record))
        return ledger_.isDamaged() ? CheckoutWrite::LedgerDamaged : CheckoutWrite::LedgerRefused;
    if (machines && !timing_.write(*machines))
        return CheckoutWrite::TableRefused;
    if (logged &&
        ((entry && !history_.write(*entry)) || !history_.outbox().recordFacts_.takeNewest()))
        return refused; // tried again without the history
    if (batch.commit())
        return CheckoutWrite::Booked;
    // The commit writes both files; the one that cannot take a change is the one to name.
    return ledger_.isWritable() ? refused : CheckoutWrite::LedgerRefused;
}

bool RecordStores::saveMachines(const QList<StoredMachine>& machines,
                                const std::optional<AuditEntry>& entry)
{
    return writeMachines(machines, entry, false);
}

bool RecordStores::replaceMachines(const QList<StoredMachine>& machines,
                                   const std::optional<AuditEntry>& entry)
{
    return writeMachines(machines, entry, true);
}

bool RecordStores::writeMachines(const QList<StoredMachine>& machines,
                                 const std::optional<AuditEntry>& entry, bool replace)
{
    const auto write = [&] { return replace ? timing_.replace(machines) : timing_.save(machines); };
    if (!timing_.isOpen()) {
        // A declined table keeps the change in memory; the action is still logged.
        if (timing_.isDeclined() && entry)
            log(*entry);
        return write();
    }
    return withHistory(TimingDatabaseAlias(), entry.has_value(), [&](bool logged) {
        if (!logged)
            return write();
        // The outer batch makes the table's own transaction and the entry one commit.
        RecordDatabases::Batch batch = databases_->startBatch(TimingDatabaseAlias());
        return batch.isActive() && write() && history_.write(*entry) && batch.commit();
    });
}

void RecordStores::log(const AuditEntry& entry)
{
    if (historyPath_.isEmpty() || !history_.isOpen())
        return;
    RecordDatabases::Batch batch = databases_->startBatch(HistoryDatabaseAlias());
    if (!batch.isActive() || !history_.write(entry) || !batch.commit())
        loseHistory();
}

Collection RecordStores::collect(const QString& operatorName, const QDateTime& now, Shift* shift,
                                 FailedWrite* failed)
{
    if (historyPath_.isEmpty() || !history_.isOpen())
        return Collection::NotKept;
    const auto fail = [&](FailedWrite::File file, const QString& alias) {
        if (failed)
            *failed = failureOf(file, alias);
        return Collection::Failed;
    };
    if (!ledger_.isOpen())
        return fail(FailedWrite::File::Ledger, LedgerDatabaseAlias());
    if (!databases_->commitTogether(LedgerDatabaseAlias(), HistoryDatabaseAlias()))
        return fail(FailedWrite::File::History, HistoryDatabaseAlias());
    RecordDatabases::Batch batch = databases_->startBatch(LedgerDatabaseAlias());
    if (!batch.isActive())
        return fail(FailedWrite::File::Ledger, LedgerDatabaseAlias());
    // Each step names the file it writes: the archive the history, the deletion the ledger.
    // No record leaves the ledger before its fact is queued, for a branch of a chain.
    RecordFacts& facts = history_.outbox().recordFacts_;
    if (!facts.catchUp())
        return fail(FailedWrite::File::History, HistoryDatabaseAlias());
    const std::optional<Shift> archived = history_.archive(operatorName, now);
    if (!archived || !facts.forget())
        return fail(FailedWrite::File::History, HistoryDatabaseAlias());
    if (!databases_->ClearRecords(LedgerDatabaseAlias()))
        return fail(FailedWrite::File::Ledger, LedgerDatabaseAlias());
    // The commit writes both files. The history is the one that grows, by every record,
    // while the ledger only gives pages back: a disk too full for the commit is full for
    // the history. The ledger is named only when its own file is in trouble.
    if (!batch.commit())
        return databases_->troubleOf(LedgerDatabaseAlias()) == WriteTrouble::Damaged
                   ? fail(FailedWrite::File::Ledger, LedgerDatabaseAlias())
                   : fail(FailedWrite::File::History, HistoryDatabaseAlias());
    if (shift)
        *shift = *archived;
    return Collection::Collected;
}

FailedWrite RecordStores::failureOf(FailedWrite::File file, const QString& alias) const
{
    return {file, databases_->databasePath(alias), databases_->troubleOf(alias)};
}

QString RecordStores::lastError() const
{
    return databases_->lastError();
}

} // namespace quorvel
