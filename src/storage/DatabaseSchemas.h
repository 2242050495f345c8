#pragma once

#include "storage/FieldDefinition.h"

#include <QList>
#include <QString>

namespace quorvel {

// The timing database mirrors the machine table, one record per machine, nine text fields.
[[nodiscard]] const QList<FieldDefinition>& TimingDatabaseSchema();
[[nodiscard]] QString TimingDatabaseFileName(); // "bak.edb"
[[nodiscard]] QString TimingDatabaseAlias();    // "bak"

// The ledger database holds one record per finished session.
[[nodiscard]] const QList<FieldDefinition>& LedgerDatabaseSchema();
[[nodiscard]] QString LedgerDatabaseFileName(); // "zb.edb"
[[nodiscard]] QString LedgerDatabaseAlias();    // "zb"

} // namespace quorvel
