/*
 * Sums per-branch takings into one row per branch. positions maps each branch name to the index of
 * its row in sums, which keeps the order in which branches are first seen.
 */
#include "TakingsPerBranch.h"

#include <QHash>

namespace quorvel {

QList<TakingsRow> TakingsPerBranch(const QList<BranchTakings>& rows)
{
    QList<TakingsRow> sums;
    QHash<QString, qsizetype> positions;
    for (const BranchTakings& row : rows) {
        auto found = positions.constFind(row.branch);
        if (found == positions.constEnd()) {
            // The stored index is the size before the append, so sums[*found] below names the new
            // row.
            found = positions.insert(row.branch, sums.size());
            TakingsRow sum;
            sum.label = row.branch;
            sums.append(sum);
        }
        TakingsRow& sum = sums[*found];
        sum.count += row.takings.count;
        sum.total.add(row.takings.total);
        sum.actualTotal.add(row.takings.actualTotal);
    }
    return sums;
}

} // namespace quorvel
