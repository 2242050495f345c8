#pragma once

#include "storage/WriteTrouble.h"

#include <QByteArray>
#include <QList>

namespace quorvel {

class RecordDatabases;

// Why a history file that opened was closed again: it is sound, and kept as it is.
struct HistoryRefusal
{
    enum class Reason {
        None,        // nothing refused
        Newer,       // a later program's file: what its tables hold is not known here
        NotUpgraded, // an older file that could not be brought to this program's version
    };

    Reason reason = Reason::None;
    int version = 0;                           // the version the file holds
    WriteTrouble trouble = WriteTrouble::None; // what kept the upgrade from the file

    friend bool operator==(const HistoryRefusal&, const HistoryRefusal&) = default;
};

// The versions of the history's file "history.edb", kept in its user_version. A program that
// changes the file's tables adds a version, and the step that takes a file from the version
// before it to its own; a file is brought from its version to the current one in one
// commit, whole or not at all.
//
//   1  the archived ledger records, the shifts and the log, with their indexes
//   2  the outbox of facts for a chain's head office
//   3  an entry's fact carries the hash of the entry before it (outbox.previous)
//   4  which ledger records have their fact (record_facts)
//   5  the facts the head office refused, with its reason (refused)
//
// A file made before the versions holds 0, and its tables tell which one it is.
class HistorySchema
{
public:
    static constexpr int CurrentVersion = 5;

    explicit HistorySchema(RecordDatabases& databases) : databases_(databases) {}

    // The statements a new file is made with: the history's tables, at the current version.
    [[nodiscard]] static QList<QByteArray> newFile();

    // Brings the history open under its alias to the current version when `writable`, in a
    // commit of its own. A later program's file is refused, and never written; one that
    // cannot be written is read as it is. The step to 4 takes the records the ledger then
    // holds as sent (see RecordFacts): it waits until the ledger commits with the history,
    // and the file stays at 3 until then.
    [[nodiscard]] HistoryRefusal bringUp(bool writable);

private:
    RecordDatabases& databases_;
};

} // namespace quorvel
