#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace quorvel {

class Outbox;
class RecordDatabases;

// Which ledger records the history has dealt with for a chain's head office, kept in the
// history's file beside the outbox. A record booked while the history is kept is marked in
// the commit that books it, its fact queued with it while the café belongs to a chain. One
// booked while the history was away is not: it gets its fact once the history is back and
// the café sends (RecordStores opening the history, the outbox starting to queue), and at
// the latest in the collection that archives it.
//
// A record's fact carries the record's own identity, made from where it stands in the
// ledger, when it was booked and on which machine: queued again, from a history made anew
// or a ledger put back, it is the same fact, which the head office keeps once.
class RecordFacts
{
public:
    RecordFacts(RecordDatabases& databases, Outbox& outbox) : databases_(databases), outbox_(outbox)
    {}

    // The table a history file is made with. A file made before it gains it when it is
    // opened beside the ledger, its records then taken as sent (HistorySchema).
    [[nodiscard]] static QByteArray table();
    // The identity of the ledger record at `rowid`, booked at `date` on `machine` (as the
    // ledger stores them): 32 hexadecimal digits.
    [[nodiscard]] static QByteArray idOf(qint64 rowid, QByteArrayView date, QByteArrayView machine);

private:
    friend class Outbox;
    friend class RecordStores;

    // Inside a batch the caller holds on the history's connection: the ledger's newest
    // record, just booked, marked and its fact queued.
    [[nodiscard]] bool takeNewest();
    // Inside a batch the caller holds: while the outbox queues, every record of the ledger
    // not yet dealt with, marked and its fact queued, in booking order. True without writing
    // while it does not, or while the ledger is not beside the history.
    [[nodiscard]] bool catchUp();
    // catchUp in a commit of its own; a failure is tried again at the next chance.
    [[nodiscard]] bool catchUpNow();
    // Inside the collection's batch, which empties the ledger: every mark given up.
    [[nodiscard]] bool forget();

    // The ledger's schema in the history's connection; empty when they do not commit together.
    [[nodiscard]] QByteArray ledgerSchema() const;
    [[nodiscard]] bool hasTable() const;

    RecordDatabases& databases_;
    Outbox& outbox_;
};

} // namespace quorvel
