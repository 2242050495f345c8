#pragma once

#include "storage/RecordFacts.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace quorvel {

class RecordDatabases;
struct LedgerRecord;

// A fact a chain's head office is sent: a ledger record, a shift or a log entry. Facts never
// change once made; the id keeps it unique across the chain: a shift's and an entry's is
// made with the fact (newId), a record's is the record's own (RecordFacts). The history's
// parts make the facts of what they write (ShiftArchive, AuditLog).
struct OutgoingFact
{
    enum class Kind { Record = 1, Shift = 2, Entry = 3 };

    qint64 sequence = 0; // the order the facts were made in
    Kind kind = Kind::Record;
    QByteArray id;     // 32 hexadecimal digits
    QDateTime time;    // checked out, collected, logged
    QDateTime since;   // a shift's start
    qint64 number = 0; // a shift's or an entry's number
    qint64 count = 0;  // a shift's records
    QString machine;   // a record's or an entry's machine label
    QString operatorName;
    QString amount;      // exact text: a record's amount due, a shift's 总额
    QString actual;      // exact text: a record's charge, a shift's 实收
    QString label;       // a record's charge way, an entry's action
    QString details;     // an entry's details
    QByteArray hash;     // an entry's hash, hexadecimal
    QByteArray previous; // the hash of the entry before it, hexadecimal; empty when unknown

    [[nodiscard]] static OutgoingFact ofRecord(const LedgerRecord& record, const QByteArray& id);
    // A new fact's id, 32 random hexadecimal digits.
    [[nodiscard]] static QByteArray newId();

    friend bool operator==(const OutgoingFact&, const OutgoingFact&) = default;
};

// A fact the head office refused for what it holds, and why: the server's words, or the
// counter's for a text the head office cannot hold.
struct Refusal
{
    qint64 sequence = 0;
    QString reason;
};

// The refused facts the history keeps: how many, and why the oldest was refused.
struct Refusals
{
    qint64 count = 0;
    QString firstReason;
};

// The facts not yet sent to the head office, kept in the history's file: each is written in
// the commit that makes the fact, and removed only once the head office has committed it.
// Nothing is queued while the café belongs to no chain.
class Outbox
{
public:
    explicit Outbox(RecordDatabases& databases)
        : databases_(databases), recordFacts_(databases, *this)
    {}
    Outbox(const Outbox&) = delete;
    Outbox& operator=(const Outbox&) = delete;

    // The table a history file is made with; an older file gains it as it is opened
    // (HistorySchema).
    [[nodiscard]] static QByteArray table();
    // The facts the head office refused, each kept with its reason and its sequence.
    [[nodiscard]] static QByteArray refusedTable();

    // Starting to queue, it queues the facts of the ledger's records booked while the
    // history was away first.
    void setQueueing(bool queueing);
    [[nodiscard]] bool isQueueing() const { return queueing_; }

    // The oldest facts not yet sent, at most `limit`, in the order they were made; nothing
    // when the history cannot be read.
    [[nodiscard]] std::optional<QList<OutgoingFact>> oldest(int limit) const;
    [[nodiscard]] std::optional<qint64> pendingCount() const;
    // The facts up to this sequence reached the head office, but the refused ones, which
    // are kept aside with their reasons so that they hold up nothing: on a commit of its own.
    [[nodiscard]] bool remove(qint64 lastSequence, const QList<Refusal>& refused = {});
    // The refused facts go back among those to send, each in its place by sequence, once the
    // head office may take them; on a commit of its own. Only while no batch is on its way:
    // remove() takes every fact up to a batch's last.
    [[nodiscard]] bool requeueRefused();
    // Nothing when the history cannot be read.
    [[nodiscard]] std::optional<Refusals> refusals() const;

private:
    friend class AuditLog;
    friend class RecordFacts;
    friend class RecordStores;
    friend class ShiftArchive;
    // Inside a batch the caller holds on the history's connection; true without writing
    // while nothing is queued.
    [[nodiscard]] bool queue(const OutgoingFact& fact);

    RecordDatabases& databases_;
    RecordFacts recordFacts_; // which ledger records have their fact
    bool queueing_ = false;
};

} // namespace quorvel
