#pragma once

#include "storage/WriteTrouble.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace quorvel {

class RecordDatabases;

// One machine as the timing database keeps it: the machine table's nine texts.
struct StoredMachine
{
    QString machine;
    QString state;
    QString startTime;
    QString elapsed;
    QString amount;
    QString limitMinutes;
    QString deposit;
    QString startDate;
    QString remark;

    friend bool operator==(const StoredMachine&, const StoredMachine&) = default;
};

// The machines a load read, in record order, and whether it read the whole table.
struct TimingRead
{
    QList<StoredMachine> machines;
    bool complete = true;
};

// The timing database "bak.edb": the machine table as the last change left it, one record
// per machine in machine order, so that running sessions survive a restart.
//
// Not open, it reads as empty and takes no change. It is then either declined (the
// operator chose to go on without it: changes live in memory, as chosen) or failed
// (opening or re-creating it went wrong: changes are refused and the operator told).
class TimingTable
{
public:
    explicit TimingTable(RecordDatabases& databases) : databases_(databases) {}

    [[nodiscard]] static QString fileName(); // "bak.edb"

    // Opened, created, closed and declined through RecordStores.
    [[nodiscard]] bool isOpen() const;
    [[nodiscard]] bool isDeclined() const;
    // Open and able to take a change (found out when it opened).
    [[nodiscard]] bool isWritable() const;
    // What kept the last failed save from the file; None while nothing failed.
    [[nodiscard]] WriteTrouble trouble() const;
    // The open file, empty when none is.
    [[nodiscard]] QString path() const;

    // Every stored machine in record order; none when not open. A read that stops part
    // way (a damaged page, an I/O error) gives the machines before it, not complete.
    [[nodiscard]] TimingRead load();
    // The last load of the open file stopped part way. Its records after that point are
    // sessions nobody could read: a save would write the rows shown for them, idle, over
    // them. So every write is refused until the file is opened again (rebuilt, or a good
    // copy put back).
    [[nodiscard]] bool isPartlyRead() const { return partlyRead_; }
    // Writes the machines over the records in order, in one transaction, adding records
    // the file lacks; records beyond them stay. Whole or not at all.
    [[nodiscard]] bool save(const QList<StoredMachine>& machines);
    // Replaces every record by the machines, in one transaction. Whole or not at all.
    [[nodiscard]] bool replace(const QList<StoredMachine>& machines);

private:
    friend class RecordStores;
    // The records written, inside a batch the caller holds.
    [[nodiscard]] bool write(const QList<StoredMachine>& machines);

    RecordDatabases& databases_;
    bool partlyRead_ = false; // of the file open now; RecordStores clears it as it opens one
};

} // namespace quorvel
