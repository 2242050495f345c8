#include "LogAnchor.h"

namespace quorvel {

namespace {

// The branch's entries at the head office, the first of two under one number only (their
// twins were sent before the head office kept one per number): the first and the newest
// number, how many, and the first that does not follow the one before it. An entry sent
// without the hash before it (before the head office kept it) is checked by its number.
constexpr char Held[] =
    "SELECT min(number), max(number), count(*), min(number) FILTER (WHERE broken) FROM ("
    "SELECT number, lag(number) OVER w IS NOT NULL AND (number <> lag(number) OVER w + 1 "
    "OR previous <> lag(hash) OVER w) AS broken FROM quorvel.audit_log "
    "WHERE branch = $1 AND twin = 0 WINDOW w AS (ORDER BY number)) entries";

constexpr char HashAt[] =
    "SELECT hash FROM quorvel.audit_log WHERE branch = $1 AND number = $2 AND twin = 0";

// One comparison, with the head office's answers and the counter's.
class Comparison
{
public:
    Comparison(PgConnection& connection, QByteArray branch, LocalLog& local,
               std::chrono::milliseconds patience, const PgConnection::Interrupted& interrupted)
        : connection_(connection), branch_(std::move(branch)), local_(local), patience_(patience),
          interrupted_(interrupted)
    {}

    LogAnchor::Outcome run(LogComparison& found, QString& why)
    {
        const PgResult held = connection_.exec(Held, {branch_}, patience_, interrupted_);
        if (!held.ok())
            return failed(why);
        if (held.isNull(0, 0)) {
            found = {};
            return LogAnchor::Outcome::Compared;
        }
        first_ = held.text(0, 0).toLongLong();
        const qint64 newest = held.text(0, 1).toLongLong();
        count_ = held.text(0, 2).toLongLong();
        const qint64 brokenAt = held.isNull(0, 3) ? 0 : held.text(0, 3).toLongLong();
        found.headOfficeNewest = newest;
        // Up to here the head office's entries follow one another.
        const qint64 whole = brokenAt > 0 ? brokenAt - 1 : newest;
        std::optional<bool> same = agrees(whole, brokenAt > 0 ? whole - first_ + 1 : count_);
        if (!same)
            return outcome(why);
        if (*same) {
            found.differsFrom = brokenAt;
            return LogAnchor::Outcome::Compared;
        }
        // The entries agree up to `agreed` and differ at `differs`: every entry carries the
        // hash of those before it, so once they differ they differ from there on.
        qint64 agreed = first_ - 1;
        qint64 differs = whole;
        while (differs - agreed > 1) {
            const qint64 middle = agreed + (differs - agreed) / 2;
            same = agrees(middle, middle - first_ + 1);
            if (!same)
                return outcome(why);
            (*same ? agreed : differs) = middle;
        }
        found.differsFrom = differs;
        return LogAnchor::Outcome::Compared;
    }

private:
    // Whether the counter holds the entry `number` with the hash the head office holds for
    // it, and as many entries from the head office's first up to it as the head office.
    std::optional<bool> agrees(qint64 number, qint64 heldUpToIt)
    {
        const PgResult held = connection_.exec(HashAt, {branch_, QByteArray::number(number)},
                                               patience_, interrupted_);
        if (!held.ok()) {
            headOfficeFailed_ = true;
            return std::nullopt;
        }
        const std::optional<QByteArray> hash = local_.hash(number);
        const std::optional<qint64> count = local_.count(first_, number);
        if (!hash || !count)
            return std::nullopt;
        return held.rows() == 1 && !hash->isEmpty() && *hash == held.bytes(0, 0) &&
               *count == heldUpToIt;
    }

    LogAnchor::Outcome failed(QString& why) const
    {
        why = connection_.error();
        return LogAnchor::Outcome::Failed;
    }

    LogAnchor::Outcome outcome(QString& why) const
    {
        return headOfficeFailed_ ? failed(why) : LogAnchor::Outcome::LocalUnreadable;
    }

    PgConnection& connection_;
    QByteArray branch_;
    LocalLog& local_;
    std::chrono::milliseconds patience_;
    const PgConnection::Interrupted& interrupted_;
    qint64 first_ = 0;
    qint64 count_ = 0;
    bool headOfficeFailed_ = false;
};

} // namespace

LogAnchor::Outcome LogAnchor::compare(PgConnection& connection, const QString& branch,
                                      LocalLog& local, std::chrono::milliseconds patience,
                                      LogComparison& found, QString& why,
                                      const PgConnection::Interrupted& interrupted)
{
    found = {};
    return Comparison(connection, branch.toUtf8(), local, patience, interrupted).run(found, why);
}

} // namespace quorvel
