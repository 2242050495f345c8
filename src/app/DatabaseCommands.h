#pragma once

#include "storage/WriteTrouble.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace quorvel {

class Clock;
class Messages;
class RecordStores;
struct HistoryRefusal;

// Opening the timing database "bak.edb", the ledger "zb.edb" and the history
// "history.edb" at start-up, and re-creating the first two after asking. A file that is replaced is
// never deleted: it may hold a café's takings, so it is moved aside as
// "<name>.<yyyyMMdd-HHmmss>.bad".
//
// The ledger is opened inside the timing database's connection, so that a check-out's
// record and its freed row reach their files in one commit. A database that opens but
// cannot take a change is reported at once, naming its file.
//
// The history is made without a question when it is missing; a file that does not open is
// moved aside and a new one made. One that opens but is a later program's, or could not be
// upgraded, is left where it is, and the operator told why. A history that cannot be kept never
// stops the counter: the operator is told once, and collections are refused.
class DatabaseCommands
{
public:
    struct TableHooks
    {
        std::function<void()> restoreMachineTable; // after "bak" opened at start-up
        std::function<void()> resetMachineTable;   // after "bak" was re-created
    };

    DatabaseCommands(RecordStores& stores, Messages& messages, const Clock& clock,
                     QString programDir, QByteArray passPhrase, TableHooks hooks);

    void OpenDatabases();
    // True when the database was re-created and opened; each outcome has been told.
    // `notOpened`: why the existing file did not open, which the question names.
    bool CreateTimingDatabase(const FileResult& notOpened = {});
    bool CreateLedgerDatabase(const FileResult& notOpened = {});
    // Where the last re-creation put the file it replaced; empty when there was none.
    [[nodiscard]] const QString& lastAside() const { return lastAside_; }

    [[nodiscard]] QString timingPath() const;
    [[nodiscard]] QString ledgerPath() const;
    [[nodiscard]] QString historyPath() const;

private:
    enum class Store { Timing, Ledger };

    struct Texts
    {
        QString question;
        QString createdTitle; // the creation messages' title; empty for the default caption
        QString failed;
        QString created;
        QString reopenFailed;
    };
    // True when the database was re-created, protected and opened.
    bool create(Store store, const Texts& texts, const FileResult& notOpened);
    // The store's file and its trouble, a line of its own to follow a message:
    // "\n记帐数据库“…/zb.edb”所在的磁盘已满。".
    [[nodiscard]] static QString troubleLine(Store store, const FileResult& result);
    // Why the file could not be moved aside, as far as its folder tells.
    [[nodiscard]] static FileResult notMovedAside(const QString& path);
    // Tells the operator when the open database cannot take a change.
    void reportReadOnly(Store store);
    // Tells the operator, once at the start, that the timing table was read only part way:
    // the rows not read show idle, and the file takes no change until it is mended.
    void reportPartlyRead();
    // Opens the store's file; the ledger commits with the timing database when that is open.
    [[nodiscard]] FileResult open(Store store);
    // Moves the file and its journal aside: the name it took, empty when there was no
    // file, nothing when it could not be moved (then it is where it was).
    [[nodiscard]] std::optional<QString> moveAside(const QString& path) const;
    // Brings a file moved aside back under its name, with its journal.
    void putBack(const QString& aside, const QString& path) const;
    void openHistory();
    // Says, once a run, that the history is not being kept.
    void reportHistoryNotKept();
    // Says why a sound history file is not used: a later program's, or one that could not
    // be upgraded. It counts as the word that the history is not kept.
    void reportHistoryRefused(const HistoryRefusal& refusal);

    RecordStores& stores_;
    Messages& messages_;
    const Clock& clock_;
    QString programDir_;
    QByteArray passPhrase_;
    TableHooks hooks_;
    bool historyNotKeptReported_ = false;
    QString lastAside_;
};

} // namespace quorvel
