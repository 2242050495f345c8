#pragma once

#include "headoffice/BranchReport.h"

#include <QList>

namespace quorvel {

// The report over every branch summed over its periods: one row per branch, labelled with
// its name, in the order the branches first come, with the exact sums of its rows.
[[nodiscard]] QList<TakingsRow> TakingsPerBranch(const QList<BranchTakings>& rows);

} // namespace quorvel
