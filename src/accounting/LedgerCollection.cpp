/*
 * Deletes every ledger record inside one batch: it selects the ledger, clears it, and commits the
 * batch only when selecting, starting the batch and clearing all succeeded.
 */
#include "LedgerCollection.h"

#include "storage/DatabaseSchemas.h"
#include "storage/RecordDatabases.h"

namespace quorvel {

bool DeleteAllLedgerRecords(RecordDatabases& databases)
{
    if (!databases.SelectDatabase(LedgerDatabaseAlias()))
        return false;
    RecordDatabases::Batch batch = databases.startBatch();
    return batch.isActive() && databases.ClearRecords() && batch.commit();
}

} // namespace quorvel
