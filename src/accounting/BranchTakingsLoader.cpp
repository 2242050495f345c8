#include "BranchTakingsLoader.h"

#include <QtConcurrent/QtConcurrentRun>
#include <openssl/crypto.h>

namespace quorvel {

BranchTakingsLoader::BranchTakingsLoader(HeadOfficeSettings settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings))
{
    connect(&watcher_, &QFutureWatcherBase::finished, this, &BranchTakingsLoader::finished);
}

BranchTakingsLoader::~BranchTakingsLoader()
{
    // Not waited for: the read ends within a fraction of a second once it sees the flag,
    // and holds nothing of this object's.
    stop_->store(true);
}

void BranchTakingsLoader::load(const BranchTakingsRequest& request)
{
    if (running_) {
        next_ = request;
        return;
    }
    start(request);
}

void BranchTakingsLoader::start(const BranchTakingsRequest& request)
{
    running_ = true;
    watcher_.setFuture(QtConcurrent::run([settings = settings_, request, stop = stop_] {
        BranchTakingsResult result = read(settings, request, [stop] { return stop->load(); });
        // libpq's OpenSSL keeps random generators per thread and frees them only when the
        // thread ends; the pool's threads end only as the program does, racing its last
        // checks. Freed here, the thread keeps nothing of the read.
        OPENSSL_thread_stop();
        return result;
    }));
}

void BranchTakingsLoader::finished()
{
    if (next_) {
        const BranchTakingsRequest request = *next_;
        next_.reset();
        start(request);
        return;
    }
    running_ = false;
    emit loaded(watcher_.result());
}

BranchTakingsResult BranchTakingsLoader::read(const HeadOfficeSettings& settings,
                                              const BranchTakingsRequest& request,
                                              const PgConnection::Interrupted& interrupted)
{
    BranchTakingsResult result;
    result.request = request;
    const auto failed = [&result](const QString& why) {
        result.outcome = BranchTakingsResult::Outcome::Failed;
        result.why = why.trimmed(); // libpq's messages end with a line break
        return result;
    };
    if (const QString problem = settings.problem(); !problem.isEmpty())
        return failed(problem);
    PgConnection connection;
    if (!connection.connect(settings.conninfo(), Patience, interrupted))
        return failed(connection.error());
    const std::optional<bool> everyBranch =
        BranchReport::readsEveryBranch(connection, Patience, interrupted);
    if (!everyBranch)
        return failed(connection.error());
    if (!*everyBranch) {
        result.outcome = BranchTakingsResult::Outcome::NotEveryBranch;
        return result;
    }
    QString why;
    std::optional<QList<BranchTakings>> rows = BranchReport::read(
        connection, request.from, request.to, request.grouping, Patience, why, interrupted);
    if (!rows)
        return failed(why);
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
