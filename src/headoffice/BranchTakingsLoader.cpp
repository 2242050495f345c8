/*
 * Reads the chain report on the PgWorker thread and hands each answer back to the loader's own
 * thread through a queued call. While a read runs, load keeps its request in next_, replacing any
 * kept before. finished then starts that request instead of emitting, so loaded fires once, for
 * the last request of a burst. running_ and next_ are touched only on the loader's thread.
 */
#include "BranchTakingsLoader.h"

#include <tuple>

namespace quorvel {

BranchTakingsLoader::BranchTakingsLoader(HeadOfficeSettings settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)), worker_(QStringLiteral("head office report"))
{
    // Started here, so the first load can post at once.
    worker_.start();
}

BranchTakingsLoader::~BranchTakingsLoader()
{
    // Waited for: the read sees the request within a tenth of a second, and its connection
    // is closed on its own thread.
    std::ignore = worker_.stop();
}

void BranchTakingsLoader::load(const BranchTakingsRequest& request)
{
    if (running_) {
        // Requests A, B and C made during one read leave only C to be read after it.
        next_ = request;
        return;
    }
    start(request);
}

void BranchTakingsLoader::start(const BranchTakingsRequest& request)
{
    running_ = true;
    // The settings and request are copied into the job, so the worker never reads members the
    // loader's thread may change.
    worker_.post([this, settings = settings_, request](PgConnection& connection) {
        const BranchTakingsResult result =
            read(connection, settings, request, PgWorker::interruption());
        // Nothing stays open at the head office while the window waits for the next read.
        connection.close();
        // An ending loader takes no answer: it may be going.
        if (PgWorker::interrupted())
            return;
        // Queued, so finished and loaded run on the loader's thread, not the worker's.
        QMetaObject::invokeMethod(
            this, [this, result] { finished(result); }, Qt::QueuedConnection);
    });
}

void BranchTakingsLoader::finished(const BranchTakingsResult& result)
{
    // running_ stays true across the chained read, so isLoading does not flicker between the two.
    if (next_) {
        const BranchTakingsRequest request = *next_;
        next_.reset();
        start(request);
        return;
    }
    running_ = false;
    emit loaded(result);
}

BranchTakingsResult BranchTakingsLoader::read(PgConnection& connection,
                                              const HeadOfficeSettings& settings,
                                              const BranchTakingsRequest& request,
                                              const PgConnection::Interrupted& interrupted)
{
    BranchTakingsResult result;
    result.request = request;
    // Each early exit returns a copy of result marked Failed.
    const auto failed = [&result](const QString& why) {
        result.outcome = BranchTakingsResult::Outcome::Failed;
        result.why = why.trimmed(); // libpq's messages end with a line break
        return result;
    };
    // A settings problem fails before any connection is tried.
    if (const QString problem = settings.problem(); !problem.isEmpty())
        return failed(problem);
    if (!connection.connect(settings.conninfo(), Patience, interrupted))
        return failed(connection.error());
    const std::optional<bool> everyBranch =
        BranchReport::readsEveryBranch(connection, Patience, interrupted);
    if (!everyBranch)
        return failed(connection.error());
    // A role bound to its own branch is no failure: the window learns it without rows or `why`.
    if (!*everyBranch) {
        result.outcome = BranchTakingsResult::Outcome::NotEveryBranch;
        return result;
    }
    QString why;
    std::optional<QList<BranchTakings>> rows = BranchReport::read(
        connection, request.from, request.to, request.grouping, Patience, why, interrupted);
    if (!rows)
        return failed(why);
    // The logs are read only after the report succeeded, and `why` is reused for their error.
    std::optional<QList<BranchLog>> logs =
        BranchReport::logs(connection, Patience, why, interrupted);
    if (!logs)
        return failed(why);
    result.outcome = BranchTakingsResult::Outcome::Rows;
    result.rows = std::move(*rows);
    result.logs = std::move(*logs);
    return result;
}

} // namespace quorvel
