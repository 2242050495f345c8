/*
 * Asks the head office's PostgreSQL server for the chain-wide report over one PgConnection.
 * readsEveryBranch tells whether the role sees every branch's ledger rows, read sums the takings
 * per branch and period, and logs checks each branch's audit log for gaps and broken hash links.
 * Each call runs one query with the caller's patience and interruption. When the query fails, read
 * and logs put the connection's error in `why` and give nothing, and readsEveryBranch gives
 * nothing. Sums travel as text and become MoneySum, so no floating point rounds them.
 */
#include "BranchReport.h"

#include "platform/MoneySum.h"

namespace quorvel {

namespace {

// The word serves the query twice: as date_trunc's field and, as "1 week" and so on, as the step
// of generate_series. Day, and any value outside the switch, give "day".
QByteArray truncation(TakingsGrouping grouping)
{
    switch (grouping) {
    case TakingsGrouping::Week:
        return "week"; // PostgreSQL's weeks begin on Monday, as the café's reports' do
    case TakingsGrouping::Month:
        return "month";
    case TakingsGrouping::Day:
        break;
    }
    return "day";
}

} // namespace

std::optional<bool> BranchReport::readsEveryBranch(PgConnection& connection,
                                                   std::chrono::milliseconds patience,
                                                   const PgConnection::Interrupted& interrupted)
{
    // A superuser or a role that bypasses row security is not held to the table's row rules, and
    // neither is a member of the table's owner.
    const PgResult result = connection.exec(
        "SELECT r.rolsuper OR r.rolbypassrls OR pg_has_role(c.relowner, 'USAGE') "
        "FROM pg_roles r, pg_class c "
        "WHERE r.rolname = current_user AND c.oid = to_regclass('quorvel.ledger_records')",
        patience, interrupted);
    if (!result.ok())
        return std::nullopt;
    // A missing ledger table makes to_regclass null, so no row comes back and the answer is false,
    // not nothing.
    return result.rows() == 1 && result.text(0, 0) == u"t";
}

std::optional<QList<BranchTakings>> BranchReport::read(PgConnection& connection, QDate from,
                                                       QDate to, TakingsGrouping grouping,
                                                       std::chrono::milliseconds patience,
                                                       QString& why,
                                                       const PgConnection::Interrupted& interrupted)
{
    QList<BranchTakings> rows;
    // An invalid or reversed range gives an empty list, not a failure, and leaves `why` untouched.
    if (!from.isValid() || !to.isValid() || to < from)
        return rows;
    // The sums are numeric, exact, and come back as their text.
    const PgResult result = connection.exec(
        "SELECT b.branch, p.start::text, coalesce(s.n, 0), coalesce(s.total, 0)::text, "
        "coalesce(s.actual, 0)::text "
        "FROM quorvel.branches b "
        "CROSS JOIN (SELECT generate_series(date_trunc($3, $1::date), $2::date, "
        "('1 ' || $3)::interval)::date AS start) p "
        "LEFT JOIN (SELECT branch, date_trunc($3, checked_out_at)::date AS start, "
        "count(*) AS n, sum(amount) AS total, sum(actual) AS actual "
        "FROM quorvel.ledger_records "
        "WHERE checked_out_at >= $1::date AND checked_out_at < $2::date + 1 "
        "GROUP BY 1, 2) s ON s.branch = b.branch AND s.start = p.start "
        "ORDER BY p.start, b.branch",
        {from.toString(u"yyyy-MM-dd").toLatin1(), to.toString(u"yyyy-MM-dd").toLatin1(),
         truncation(grouping)},
        patience, interrupted);
    if (!result.ok()) {
        why = connection.error();
        return std::nullopt;
    }
    // Every period from the one holding `from` to the one holding `to` is crossed with every
    // branch, so two weeks and three branches give six rows, with count 0 and "0" sums where
    // nothing was taken. Records are counted only from `from` up to the end of `to`, so a first
    // week that begins before `from` holds only the days from `from` on.
    rows.reserve(result.rows());
    for (int i = 0; i < result.rows(); ++i) {
        BranchTakings row;
        row.branch = result.text(i, 0);
        row.takings.start = QDate::fromString(result.text(i, 1), u"yyyy-MM-dd");
        row.takings.count = result.text(i, 2).toLongLong();
        row.takings.total = MoneySum::ofText(result.text(i, 3));
        row.takings.actualTotal = MoneySum::ofText(result.text(i, 4));
        rows.append(row);
    }
    return rows;
}

std::optional<QList<BranchLog>> BranchReport::logs(PgConnection& connection,
                                                   std::chrono::milliseconds patience, QString& why,
                                                   const PgConnection::Interrupted& interrupted)
{
    // Each entry against the one before it in the branch's order of numbers; a number held
    // twice (twins, from before the head office kept one per number) breaks it too.
    const PgResult result = connection.exec(
        "SELECT b.branch, count(e.number), coalesce(min(e.number) FILTER (WHERE e.broken), 0) "
        "FROM quorvel.branches b LEFT JOIN ("
        "SELECT branch, number, lag(number) OVER w IS NOT NULL AND "
        "(number <> lag(number) OVER w + 1 OR previous <> lag(hash) OVER w) AS broken "
        "FROM quorvel.audit_log WINDOW w AS (PARTITION BY branch ORDER BY number, twin)) e "
        "ON e.branch = b.branch GROUP BY b.branch ORDER BY b.branch",
        patience, interrupted);
    if (!result.ok()) {
        why = connection.error();
        return std::nullopt;
    }
    QList<BranchLog> logs;
    logs.reserve(result.rows());
    // The columns are the branch, how many entries it has (0 when none, since count skips the
    // nulls of the outer join), and the smallest broken number or 0.
    for (int i = 0; i < result.rows(); ++i)
        logs.append(
            {result.text(i, 0), result.text(i, 1).toLongLong(), result.text(i, 2).toLongLong()});
    return logs;
}

} // namespace quorvel
