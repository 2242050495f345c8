#pragma once

#include "platform/PgConnection.h"
#include "storage/HistoryReports.h"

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
    TakingsRow takings; // its start; the window names the period as the café's own reports do
};

// Whether a branch's log is whole at the head office.
struct BranchLog
{
    QString branch;
    qint64 entries = 0;    // the entries the head office holds of it
    qint64 brokenFrom = 0; // the first number where the log breaks; 0 when it is whole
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

    // One row per branch, in the order of their names: a log is whole when its numbers
    // follow one another without a gap, none twice, and each entry carries the hash of the
    // entry before it (entries sent before the head office kept that hash are checked by
    // their numbers only). Nothing, with `why`, when the server cannot give it.
    [[nodiscard]] static std::optional<QList<BranchLog>>
    logs(PgConnection& connection, std::chrono::milliseconds patience, QString& why,
         const PgConnection::Interrupted& interrupted = {});
};

} // namespace quorvel
