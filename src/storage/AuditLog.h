#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <algorithm>
#include <map>
#include <optional>

namespace quorvel {

class Outbox;
class RecordDatabases;

// One action that changed money or what the counter holds, as the audit log keeps it.
struct AuditEntry
{
    QDateTime time;
    QString operatorName; // the operator logged in; empty before a login
    QString action;       // "上机", "下机", "换机", …
    QString machine;      // the machine's label, empty when the action has none
    QString details;      // what changed, in words; never a password or its digest

    friend bool operator==(const AuditEntry&, const AuditEntry&) = default;
};

// An entry of the log with its place in it: 1 for the first entry ever written.
struct LoggedEntry
{
    qint64 number = 0;
    AuditEntry entry;
};

// What the check of the log's chain found.
struct ChainCheck
{
    bool readable = true; // false: the log could not be read to its end, nothing is known
    bool intact = true;
    // When broken: the last entry whose chain still holds (0 when the first entry's does not);
    // what comes after it was changed, removed or reordered.
    qint64 lastGoodEntry = 0;
};

// A check of the chain made in steps, each going on where the one before stopped, so that a
// log of years never holds the window for seconds.
struct ChainProgress
{
    ChainCheck check;
    bool done = false;
    bool started = false;
    qint64 last = 0;                    // the newest entry checked
    QByteArray lastHash;                // its hash
    std::map<qint64, QByteArray> named; // the newest entry each collection saw, with its hash
};

// The audit log of the history's file: every action that changed money, an entry a row, each
// carrying the hash of the one before it and its own, so that an entry changed, removed or
// reordered afterwards shows. Each collection keeps the newest entry it saw (ShiftArchive),
// so that entries cut off the log's end show too.
class AuditLog
{
public:
    AuditLog(RecordDatabases& databases, Outbox& outbox) : databases_(databases), outbox_(outbox) {}
    AuditLog(const AuditLog&) = delete;
    AuditLog& operator=(const AuditLog&) = delete;

    // The table a new history file is made with.
    [[nodiscard]] static QByteArray table();

    // Appends one entry on its own commit: for an action whose change is kept outside the
    // record databases (the settings, the operator file), written once that change is.
    [[nodiscard]] bool append(const AuditEntry& entry);

    // The entry with this number; nothing when the log holds none or cannot be read.
    [[nodiscard]] std::optional<LoggedEntry> entry(qint64 number) const;

    // Checks every entry's hash against its bytes and the one before it, and the newest
    // entry each collection saw against what the log still holds.
    [[nodiscard]] ChainCheck checkChain() const;
    // The same in steps: checks at most `entries` more entries, and marks the progress done
    // once the log is checked to its end, found broken, or could not be read.
    void checkChainStep(ChainProgress& progress, int entries) const;

    // What the head office of a chain compares with what it holds of this log. The hash
    // the entry `number` carries, empty when the log holds no such entry; nothing when the
    // log cannot be read.
    [[nodiscard]] std::optional<QByteArray> entryHash(qint64 number) const;
    // How many entries the log holds numbered from `from` to `to`, both included.
    [[nodiscard]] std::optional<qint64> entryCount(qint64 from, qint64 to) const;
    // The head office holds entries up to `number`: those written from now on are numbered
    // above it, so that a log cut short never gives a number twice. The entry after the
    // jump carries the hash of the entry before it, as every entry does.
    void continueNumberingAfter(qint64 number) { numberedUpTo_ = std::max(numberedUpTo_, number); }

private:
    friend class History;
    friend class ShiftArchive;

    // Where an entry written stands in the chain.
    struct Link
    {
        qint64 number = 0;
        QByteArray hash;
    };

    // The entry written, inside a batch the caller holds; its fact queued with it. `written`,
    // when given, receives its number and hash.
    [[nodiscard]] bool write(const AuditEntry& entry, Link* written = nullptr);

    RecordDatabases& databases_;
    Outbox& outbox_;
    qint64 numberedUpTo_ = 0; // numbers the head office holds
};

} // namespace quorvel
