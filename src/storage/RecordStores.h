#pragma once

#include "storage/Ledger.h"
#include "storage/TimingTable.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

namespace quorvel {

class RecordDatabases;

// What a check-out's writes came to.
enum class CheckoutWrite {
    Booked,        // the record is in the ledger and the machines in the timing table
    LedgerRefused, // nothing written: the session runs on
    LedgerDamaged, // nothing written into a ledger known to be damaged
    TableRefused,  // nothing written: the session runs on
};

// The program's record databases, each behind its typed store: the timing table and the
// ledger. Created once by the application and handed down by reference; only the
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

    // Opens the timing database's existing file. The ledger, when open, is opened again
    // inside its connection, so that the two always commit together.
    [[nodiscard]] bool openTiming(const QString& path, const QByteArray& passPhrase);
    // Opens the ledger's existing file, inside the timing database's connection when that
    // is open.
    [[nodiscard]] bool openLedger(const QString& path, const QByteArray& passPhrase);
    // Makes an empty file with the store's fields, protected from its first byte, and
    // leaves it closed. Fails when the file exists; the file appears whole or not at all.
    [[nodiscard]] bool createTiming(const QString& path, const QByteArray& passPhrase);
    [[nodiscard]] bool createLedger(const QString& path, const QByteArray& passPhrase);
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

    // A check-out's writes: the record appended to the ledger and the machines saved in
    // the timing table, in one transaction that reaches both files whole or not at all,
    // whatever happens to the process. A declined timing table takes nothing: the machines
    // live in memory, and the record alone is written. A timing table that failed, or a
    // ledger that is not open or is damaged, takes no check-out.
    [[nodiscard]] CheckoutWrite bookCheckout(const LedgerRecord& record,
                                             const QList<StoredMachine>& machines);

    // Why the last operation that failed did so (never holds a pass phrase).
    [[nodiscard]] QString lastError() const;

private:
    std::unique_ptr<RecordDatabases> databases_;
    TimingTable timing_;
    Ledger ledger_;
    QByteArray ledgerPassPhrase_;
};

} // namespace quorvel
