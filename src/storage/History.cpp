/*
 * Names the history file, lists the tables a new one is made with, and answers whether it is open,
 * whether it is writable and where it lies, by asking RecordDatabases about the history alias.
 */
#include "History.h"

#include "storage/DatabaseSchemas.h"
#include "storage/RecordDatabases.h"
#include "storage/RecordFacts.h"

namespace quorvel {

QString History::fileName()
{
    return HistoryDatabaseFileName();
}

QList<QByteArray> History::tables()
{
    return QList<QByteArray>{ShiftArchive::table(), AuditLog::table()} + HistoryReports::indexes() +
           QList<QByteArray>{Outbox::table(), RecordFacts::table(), Outbox::refusedTable()};
}

bool History::isOpen() const
{
    return databases_.isDatabaseOpen(HistoryDatabaseAlias());
}

bool History::isWritable() const
{
    return databases_.isDatabaseWritable(HistoryDatabaseAlias());
}

QString History::path() const
{
    return databases_.databasePath(HistoryDatabaseAlias());
}

} // namespace quorvel
