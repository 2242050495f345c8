#pragma once

#include "storage/FieldDefinition.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace quorvel {

class Clock;
class Messages;
class RecordDatabases;

// Opening the timing database "bak.edb" and the ledger "zb.edb" at start-up, and
// re-creating either after asking. A file that is replaced is never deleted: it may hold
// a café's takings, so it is moved aside as "<name>.<yyyyMMdd-HHmmss>.bad".
//
// The ledger is opened inside the timing database's connection, so that a check-out's
// record and its freed row reach their files in one commit. A database that opens but
// cannot take a change is reported at once, naming its file.
class DatabaseCommands
{
public:
    struct TableHooks
    {
        std::function<void()> restoreMachineTable; // after "bak" opened at start-up
        std::function<void()> resetMachineTable;   // after "bak" was re-created
    };

    DatabaseCommands(RecordDatabases& databases, Messages& messages, const Clock& clock,
                     QString programDir, QByteArray passPhrase, TableHooks hooks);

    void OpenDatabases();
    void CreateTimingDatabase();
    void CreateLedgerDatabase();

    [[nodiscard]] QString timingPath() const;
    [[nodiscard]] QString ledgerPath() const;

private:
    struct Texts
    {
        QString question;
        QString createdTitle; // the creation messages' title; empty for the default caption
        QString failed;
        QString created;
        QString reopenFailed;
    };
    // True when the database was re-created, protected and opened.
    bool create(const QString& path, const QString& alias, const Texts& texts,
                const QList<FieldDefinition>& schema);
    // The ledger, committing together with the timing database when that is open.
    [[nodiscard]] bool openLedger();
    // Tells the operator when the database under the alias cannot take a change.
    void reportReadOnly(const QString& alias);
    // Opens the database under the alias at `path`, the ledger with the timing database.
    [[nodiscard]] bool open(const QString& path, const QString& alias);
    // Moves the file and its journal aside: the name it took, empty when there was no
    // file, nothing when it could not be moved (then it is where it was).
    [[nodiscard]] std::optional<QString> moveAside(const QString& path) const;
    // Brings a file moved aside back under its name, with its journal.
    void putBack(const QString& aside, const QString& path) const;

    RecordDatabases& databases_;
    Messages& messages_;
    const Clock& clock_;
    QString programDir_;
    QByteArray passPhrase_;
    TableHooks hooks_;
};

} // namespace quorvel
