/*
 * Wraps the timing database in RecordDatabases under one alias: the state queries pass straight
 * through, load turns each record's nine texts into a StoredMachine, and save and replace write
 * machines back inside a batch. A load that stops part way sets partlyRead_, and from then on
 * write, and so save and replace, refuses every change.
 */
#include "TimingTable.h"

#include "storage/DatabaseSchemas.h"
#include "storage/RecordDatabases.h"

namespace quorvel {
namespace {

// The order matches the field indices load reads, 0 to 8, so a saved machine loads back field for
// field.
QStringList textsOf(const StoredMachine& machine)
{
    return {machine.machine, machine.state,     machine.startTime,
            machine.elapsed, machine.amount,    machine.limitMinutes,
            machine.deposit, machine.startDate, machine.remark};
}

} // namespace

QString TimingTable::fileName()
{
    return TimingDatabaseFileName();
}

bool TimingTable::isOpen() const
{
    return databases_.isDatabaseOpen(TimingDatabaseAlias());
}

bool TimingTable::isDeclined() const
{
    return databases_.isDatabaseDeclined(TimingDatabaseAlias());
}

bool TimingTable::isWritable() const
{
    return databases_.isDatabaseWritable(TimingDatabaseAlias());
}

WriteTrouble TimingTable::trouble() const
{
    return databases_.troubleOf(TimingDatabaseAlias());
}

QString TimingTable::path() const
{
    return databases_.databasePath(TimingDatabaseAlias());
}

TimingRead TimingTable::load()
{
    TimingRead read;
    if (!isOpen())
        return read;
    // One statement, so one read transaction for the whole table.
    read.complete = databases_.readAllRecords(
        TimingDatabaseAlias(), TimingFieldNames(), [&](const RecordRow& record) {
            read.machines.append({record.text(0), record.text(1), record.text(2), record.text(3),
                                  record.text(4), record.text(5), record.text(6), record.text(7),
                                  record.text(8)});
            return true;
        });
    // Only ever set here, never cleared, so one incomplete load blocks writes on this object from
    // then on.
    if (!read.complete)
        partlyRead_ = true;
    return read;
}

bool TimingTable::write(const QList<StoredMachine>& machines)
{
    // Checked before any record is built, so a refused save does no work.
    if (partlyRead_)
        return false;
    QList<QStringList> records;
    records.reserve(machines.size());
    for (const StoredMachine& machine : machines)
        records.append(textsOf(machine));
    return databases_.writeRecords(TimingDatabaseAlias(), TimingFieldNames(), records);
}

bool TimingTable::save(const QList<StoredMachine>& machines)
{
    RecordDatabases::Batch batch = databases_.startBatch(TimingDatabaseAlias());
    // Short-circuits: with no active batch nothing is written, and a failed write skips the
    // commit.
    return batch.isActive() && write(machines) && batch.commit();
}

bool TimingTable::replace(const QList<StoredMachine>& machines)
{
    // Checked before the batch starts, so a partly read file is never cleared.
    if (partlyRead_)
        return false;
    RecordDatabases::Batch batch = databases_.startBatch(TimingDatabaseAlias());
    return batch.isActive() && databases_.ClearRecords(TimingDatabaseAlias()) && write(machines) &&
           batch.commit();
}

} // namespace quorvel
