/*
 * Sends one batch of facts to the head office and retries it with a doubling delay until every
 * part is committed or refused. send() replaces the batch and tries it at once. attempt() opens
 * the connection when needed; once per connection it brings the tables to the current version,
 * registers the branch and compares the logs. It then works through parts_ in order, halving
 * refused parts down to single facts. A finished batch is reported by sent(); a failure is
 * reported by unreachable() and arms the single-shot timer, which calls attempt() again.
 */
#include "HeadOfficeSender.h"

#include "headoffice/FactUpload.h"
#include "headoffice/HeadOfficeSchema.h"
#include "platform/PgWorker.h"

#include <QTimer>
#include <algorithm>
#include <utility>

namespace quorvel {

HeadOfficeSender::HeadOfficeSender(HeadOfficeSettings settings, SenderTiming timing,
                                   PgConnection& connection)
    : settings_(std::move(settings)), timing_(timing), connection_(connection),
      nextRetry_(timing.firstRetry), retry_(new QTimer(this))
{
    retry_->setSingleShot(true);
    connect(retry_, &QTimer::timeout, this, &HeadOfficeSender::attempt);
}

HeadOfficeSender::~HeadOfficeSender() = default;

void HeadOfficeSender::send(const QList<OutgoingFact>& facts)
{
    batch_ = facts;
    // The whole batch is one part at first, and refusals from the old batch are dropped along with
    // it.
    parts_ = {{0, facts.size()}};
    refused_.clear();
    retry_->stop();
    attempt();
}

void HeadOfficeSender::attempt()
{
    if (batch_.isEmpty() || PgWorker::interrupted())
        return;
    const PgConnection::Interrupted stop = PgWorker::interruption();
    QString why;
    if (!connection_.isOpen()) {
        // A new connection must again pass the schema, the registration and the log comparison.
        ready_ = false;
        if (!connection_.connect(settings_.conninfo(), timing_.patience, stop))
            why = QStringLiteral("不能连接到总店：%1").arg(connection_.error());
    }
    if (why.isEmpty() && !ready_) {
        why = HeadOfficeSchema::ensure(connection_, timing_.patience, stop);
        // Each step runs only when the one before succeeded, so the branch is registered only once
        // the tables are ready.
        ready_ = why.isEmpty() &&
                 FactUpload::registerBranch(connection_, settings_.branch, timing_.patience, why,
                                            stop) &&
                 compareLogs(why);
        if (!ready_ && why.isEmpty())
            why = QStringLiteral("发送失败。");
    }
    while (why.isEmpty() && !parts_.isEmpty()) {
        if (PgWorker::interrupted())
            return;
        const auto [first, last] = parts_.constFirst();
        const QList<OutgoingFact> facts = batch_.mid(first, last - first);
        QString refusal;
        switch (FactUpload::send(connection_, settings_.branch, facts, timing_.patience, refusal,
                                 stop)) {
        case FactUpload::Result::Committed:
            parts_.removeFirst();
            break;
        case FactUpload::Result::Refused:
            // Sending the same part again would be refused again: its halves are tried,
            // down to the single facts to keep aside.
            parts_.removeFirst();
            if (last - first == 1) {
                refused_.append({facts.constFirst().sequence, refusal});
            } else {
                // A refused part [0, 5) becomes [0, 2) and [2, 5), prepended so the lower half
                // goes first and the facts keep their order.
                const qsizetype middle = first + (last - first) / 2;
                parts_.prepend({middle, last});
                parts_.prepend({first, middle});
            }
            break;
        case FactUpload::Result::Failed:
            why = refusal.isEmpty() ? QStringLiteral("发送失败。") : refusal;
            break;
        }
    }
    if (why.isEmpty()) {
        const qint64 lastSequence = batch_.constLast().sequence;
        const QList<Refusal> refused = std::exchange(refused_, {});
        batch_.clear();
        nextRetry_ = timing_.firstRetry;
        emit sent(lastSequence, refused);
        return;
    }
    if (PgWorker::interrupted())
        return;
    // A connection in an unknown state is not used again.
    if (!connection_.isOpen() || !ready_)
        connection_.close();
    emit unreachable(why);
    retry_->start(nextRetry_);
    // With the default timing the delays run 1000, 2000, 4000 ms and so on, held at 60000.
    nextRetry_ = std::min(nextRetry_ * 2, timing_.longestRetry);
}

bool HeadOfficeSender::compareLogs(QString& why)
{
    if (!localLog_)
        return true;
    LogComparison found;
    switch (LogAnchor::compare(connection_, settings_.branch, *localLog_, timing_.patience, found,
                               why, PgWorker::interruption())) {
    case LogAnchor::Outcome::Compared:
        emit logCompared(found);
        return true;
    case LogAnchor::Outcome::LocalUnreadable:
        // Compared at the next connection; the facts go meanwhile.
        return true;
    case LogAnchor::Outcome::Failed:
        break;
    }
    // A question the server refused still leaves the facts to send: they never wait for a
    // comparison.
    if (connection_.isOpen()) {
        why.clear();
        return true;
    }
    return false;
}

} // namespace quorvel
