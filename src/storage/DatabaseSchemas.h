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

} // namespace quorvel
