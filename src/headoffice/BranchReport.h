#pragma once

#include "platform/PgConnection.h"
#include "storage/History.h"

#include <QDate>
#include <QList>
#include <QString>
#include <chrono>
#include <optional>

namespace quorvel {

// One branch's takings in one day, week or month.
struct BranchTakings
{
    QString branch;
    TakingsRow takings; // label and start as the café's own reports name the period
};

// The chain owner's report over every branch, computed by the head office's server: the
// counter receives one row per branch and period, never the records.
class BranchReport
{
public:
    // Whether the connection's role reads every branch's rows (it owns the tables, or is
    // not bound by their row rules); nothing when that cannot be found out.
    [[nodiscard]] static std::optional<bool>
    readsEveryBranch(PgConnection& connection, std::chrono::milliseconds patience,
                     const PgConnection::Interrupted& interrupted = {});

    // One row per branch and period from `from` to `to`, both included, in the order of the
    // periods and then the branches; those without takings too. Nothing, with `why`, when
    // the server cannot give it.
    [[nodiscard]] static std::optional<QList<BranchTakings>>
    read(PgConnection& connection, QDate from, QDate to, TakingsGrouping grouping,
         std::chrono::milliseconds patience, QString& why,
         const PgConnection::Interrupted& interrupted = {});
};

} // namespace quorvel
