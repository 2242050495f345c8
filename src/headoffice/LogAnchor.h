#pragma once

#include "headoffice/LocalLog.h"
#include "platform/PgConnection.h"

#include <QString>
#include <chrono>

namespace quorvel {

// What the comparison of a branch's log with the head office's found.
struct LogComparison
{
    qint64 headOfficeNewest = 0; // the newest number the head office holds; 0 for none
    qint64 differsFrom = 0;      // the first number where the two differ; 0 when they agree

    friend bool operator==(const LogComparison&, const LogComparison&) = default;
};

// The head office as the anchor of a branch's log: what it holds, the branch can no longer
// rewrite. A log whose hashes were all made again after an entry was changed, or whose
// newest entries were cut off and numbered again, agrees with itself, but no longer with
// the head office.
//
// The head office's entries of the branch are compared with the counter's up to the newest
// it holds: the hash that entry carries (which stands for every entry before it) and how
// many entries lead up to it. Where they differ, the first number that differs is looked
// for by halving, a few dozen short questions on each side. Entries the head office holds
// that no longer follow one another (a gap, or an entry that does not carry the hash of the
// one before it) differ from the counter's at the latest there.
class LogAnchor
{
public:
    enum class Outcome {
        Compared,
        LocalUnreadable, // the counter's log could not be read: nothing is known
        Failed,          // the head office did not answer, with `why`
    };

    [[nodiscard]] static Outcome compare(PgConnection& connection, const QString& branch,
                                         LocalLog& local, std::chrono::milliseconds patience,
                                         LogComparison& found, QString& why,
                                         const PgConnection::Interrupted& interrupted = {});
};

} // namespace quorvel
