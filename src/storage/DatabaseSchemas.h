#pragma once

#include "storage/FieldDefinition.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace quorvel {

// The timing database mirrors the machine table, one record per machine, nine text fields.
[[nodiscard]] const QList<FieldDefinition>& TimingDatabaseSchema();
[[nodiscard]] QString TimingDatabaseFileName(); // "bak.edb"
[[nodiscard]] QString TimingDatabaseAlias();    // "bak"
// The timing schema's field names, in record order.
[[nodiscard]] const QStringList& TimingFieldNames();

// The ledger database holds one record per finished session.
[[nodiscard]] const QList<FieldDefinition>& LedgerDatabaseSchema();
[[nodiscard]] QString LedgerDatabaseFileName(); // "zb.edb"
[[nodiscard]] QString LedgerDatabaseAlias();    // "zb"

// The history database holds every record a collection archived: the ledger's fields, the
// shift that archived it, and both amounts counted exactly in ten-thousandths of a yuan
// (blank for an amount that cannot be counted), so that sums over years stay exact in SQL.
// Its shifts and audit log are tables of the history store's own.
[[nodiscard]] const QList<FieldDefinition>& HistoryDatabaseSchema();
[[nodiscard]] QString HistoryDatabaseFileName(); // "history.edb"
[[nodiscard]] QString HistoryDatabaseAlias();    // "history"

} // namespace quorvel
