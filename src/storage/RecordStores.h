#pragma once

#include "storage/History.h"
#include "storage/HistorySchema.h"
#include "storage/Ledger.h"
#include "storage/TimingTable.h"
#include "storage/WriteTrouble.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

class RecordDatabases;

// What a check-out's writes came to.
enum class CheckoutWrite {
    Booked,        // the record is in the ledger and the machines in the timing table
    LedgerRefused, // nothing written: the session runs on
    LedgerDamaged, // nothing written into a ledger known to be damaged
    TableRefused,  // nothing written: the session runs on
};

// What a collection came to.
enum class Collection {
    Collected, // the records are in the history under a new shift, the ledger is empty
    NotKept,   // the history is not open: nothing deleted
    Failed,    // nothing archived, nothing deleted
};

// A write one of the program's files refused: which file, and why.
struct FailedWrite
{
    enum class File { Ledger, History };

    File file = File::Ledger;
    QString path; // empty when the file is not open
    WriteTrouble trouble = WriteTrouble::None;
};

// The program's record databases, each behind its typed store: the timing table, the
// ledger and the history. Created once by the application and handed down by reference; only the
// user-interface thread uses it. The record database facility behind them is storage's own.
class RecordStores
{
public:
    // `keyIterations`: see RecordDatabases; 0 for the program's files.
    explicit RecordStores(int keyIterations = 0);
    ~RecordStores();
    RecordStores(const RecordStores&) = delete;
    RecordStores& operator=(const RecordStores&) = delete;

    [[nodiscard]] TimingTable& timing() { return timing_; }
    [[nodiscard]] const TimingTable& timing() const { return timing_; }
    [[nodiscard]] Ledger& ledger() { return ledger_; }
    [[nodiscard]] const Ledger& ledger() const { return ledger_; }
    [[nodiscard]] History& history() { return history_; }
    [[nodiscard]] const History& history() const { return history_; }

    // Opens the timing database's existing file. The ledger, when open, is opened again
    // inside its connection, so that the two always commit together.
    // Each of the four says, when it fails, why: the file and its trouble.
    [[nodiscard]] FileResult openTiming(const QString& path, const QByteArray& passPhrase);
    // Opens the ledger's existing file, inside the timing database's connection when that
    // is open.
    [[nodiscard]] FileResult openLedger(const QString& path, const QByteArray& passPhrase);
    // Makes an empty file with the store's fields, protected from its first byte, and
    // leaves it closed. Fails when the file exists; the file appears whole or not at all.
    [[nodiscard]] FileResult createTiming(const QString& path, const QByteArray& passPhrase);
    [[nodiscard]] FileResult createLedger(const QString& path, const QByteArray& passPhrase);
    // Opens the history's file inside the connection of the timing database, or of the
    // ledger when the timing database is not open, and keeps it there as they are opened
    // and closed. A missing file is made first, without a question; an older one is
    // brought to this program's version (HistorySchema). False when it cannot be made,
    // opened or upgraded, or is a later program's: the history is then not kept until it
    // is opened again. Opened
    // beside the ledger while the outbox queues, it queues the facts of the records booked
    // while it was away (RecordFacts).
    [[nodiscard]] bool openHistory(const QString& path, const QByteArray& passPhrase);
    // Why the last openHistory left a sound file unused: a later program's, or an older
    // one that could not be upgraded. Reason::None when it opened, or when the file itself
    // did not open (damaged, another pass phrase, not made).
    [[nodiscard]] const HistoryRefusal& historyRefusal() const { return historyRefusal_; }
    // Called once each time the history stops being kept: it could not be written, or not
    // be opened again beside the other files.
    void onHistoryLost(std::function<void()> lost) { historyLost_ = std::move(lost); }

    // Closing the timing database closes the ledger opened inside it.
    void closeTiming();
    void closeLedger();
    void closeAll();
    // The operator chose to go on without the store's file; opening it ends the choice.
    void declineTiming();
    void declineLedger();

    // Starts deriving the key of an existing file on a worker thread, so that opening it
    // with this pass phrase spends no time on it.
    void prepareKey(const QString& path, const QByteArray& passPhrase);
    // Whether every key prepared is derived, so that opening its file waits for nothing.
    [[nodiscard]] bool preparedKeysReady() const;

    // A check-out's writes: the record appended to the ledger and the machines saved in
    // the timing table, in one transaction that reaches both files whole or not at all,
    // whatever happens to the process. A declined timing table takes nothing: the machines
    // live in memory, and the record is written without them. A timing table that failed, or a
    // ledger that is not open or is damaged, takes no check-out.
    // The check-out's part in the history goes in the same transaction while the history is
    // kept: its log entry, and its record marked with its fact for a chain's head office
    // (RecordFacts). A history that fails to take it is given up, and the check-out is
    // booked without it; its record gets its fact when the history is back.
    [[nodiscard]] CheckoutWrite bookCheckout(const LedgerRecord& record,
                                             const QList<StoredMachine>& machines,
                                             const std::optional<AuditEntry>& entry = {});

    // A change of the machine table (TimingTable::save) with its log entry, in one
    // transaction while the history is kept; as bookCheckout, a history that fails is
    // given up and the change saved without it. A declined timing table keeps the change
    // in memory, and the entry is written alone.
    [[nodiscard]] bool saveMachines(const QList<StoredMachine>& machines,
                                    const std::optional<AuditEntry>& entry);
    // The same for TimingTable::replace: every record replaced by the machines.
    [[nodiscard]] bool replaceMachines(const QList<StoredMachine>& machines,
                                       const std::optional<AuditEntry>& entry);
    // An entry for an action kept outside the record databases, written once the action
    // is; a history that fails to take it is given up.
    void log(const AuditEntry& entry);

    // "收帐": in one transaction, every ledger record archived in the history under a new
    // shift with its "收帐" entry, and the ledger emptied. `shift` receives the new shift;
    // `failed`, when it failed, the file that refused it and why.
    [[nodiscard]] Collection collect(const QString& operatorName, const QDateTime& now,
                                     Shift* shift = nullptr, FailedWrite* failed = nullptr);

    // Why the last operation that failed did so (never holds a pass phrase).
    [[nodiscard]] QString lastError() const;

private:
    // Opens the history again inside the connection it belongs to now (see openHistory).
    void placeHistory();
    // The history failed: it is closed and no longer kept, and the program told.
    void loseHistory();
    // Whether the history is kept and commits with the alias's database.
    [[nodiscard]] bool historyCommitsWith(const QString& alias) const;
    // Runs `write` with the history's part of the change (true) while there is one and the
    // history commits with the alias's database, else without it. When it fails with the
    // history's part but succeeds without it, the history was to blame and is given up.
    [[nodiscard]] bool withHistory(const QString& alias, bool historyPart,
                                   const std::function<bool(bool)>& write);
    [[nodiscard]] bool writeMachines(const QList<StoredMachine>& machines,
                                     const std::optional<AuditEntry>& entry, bool replace);
    // The failure of the file under the alias, as a caller is told it.
    [[nodiscard]] FailedWrite failureOf(FailedWrite::File file, const QString& alias) const;
    // One batch: the record, the machines unless the table is declined (none given), and
    // the history's part when `logged`.
    [[nodiscard]] CheckoutWrite writeCheckout(const LedgerRecord& record,
                                              const QList<StoredMachine>* machines,
                                              const std::optional<AuditEntry>& entry, bool logged);

    std::unique_ptr<RecordDatabases> databases_;
    TimingTable timing_;
    Ledger ledger_;
    History history_;
    QByteArray ledgerPassPhrase_;
    QString historyPath_; // empty while the history is not kept
    QByteArray historyPassPhrase_;
    HistoryRefusal historyRefusal_;
    std::function<void()> historyLost_;
};

} // namespace quorvel
