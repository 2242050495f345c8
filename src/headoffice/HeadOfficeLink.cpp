#include "HeadOfficeLink.h"

#include "headoffice/HistoryLocalLog.h"
#include "storage/History.h"
#include "storage/Outbox.h"

#include <tuple>

namespace quorvel {

namespace {

// How often the outbox is looked at for facts queued meanwhile.
constexpr std::chrono::milliseconds LookInterval(1000);

} // namespace

HeadOfficeLink::HeadOfficeLink(Outbox& outbox, const HeadOfficeSettings& settings,
                               SenderTiming timing, int batchSize, QObject* parent)
    : QObject(parent), outbox_(outbox), batchSize_(batchSize), problem_(settings.problem()),
      worker_(QStringLiteral("head office")),
      sender_(new HeadOfficeSender(settings, timing, worker_.connection()))
{
    // Deleted by the worker on its thread before it closes the connection.
    worker_.adopt(sender_);
    connect(sender_, &HeadOfficeSender::sent, this, &HeadOfficeLink::onSent);
    connect(sender_, &HeadOfficeSender::unreachable, this, &HeadOfficeLink::onUnreachable);
    connect(sender_, &HeadOfficeSender::logCompared, this, &HeadOfficeLink::onLogCompared);
    look_.setInterval(LookInterval);
    connect(&look_, &QTimer::timeout, this, &HeadOfficeLink::wake);
}

HeadOfficeLink::~HeadOfficeLink()
{
    // Before the members go: the sender, on the worker's thread, may be asking the history
    // through this link. Settings that cannot be used never started it.
    std::ignore = worker_.stop();
}

void HeadOfficeLink::anchorLog(History& history)
{
    history_ = &history;
    sender_->setLocalLog(std::make_shared<HistoryLocalLog>(history, *this));
}

void HeadOfficeLink::start()
{
    if (!problem_.isEmpty()) {
        failing_ = true;
        reason_ = problem_;
        showPending();
        return;
    }
    retryRefused_ = true;
    worker_.start();
    look_.start();
    wake();
}

void HeadOfficeLink::wake()
{
    if (!problem_.isEmpty() || !worker_.isRunning())
        return;
    if (inFlight_) {
        showPending(); // facts queued meanwhile are counted while the batch is on its way
        return;
    }
    // remove() takes every fact up to a batch's last: the refused facts go back among the
    // others only while no batch is on its way. A history that cannot take them now is
    // asked again at the next look.
    if (retryRefused_ && outbox_.requeueRefused())
        retryRefused_ = false;
    // A history that cannot be read now is read again at the next look.
    const std::optional<QList<OutgoingFact>> facts = outbox_.oldest(batchSize_);
    if (facts && !facts->isEmpty()) {
        inFlight_ = true;
        QMetaObject::invokeMethod(
            sender_, [sender = sender_, batch = *facts] { sender->send(batch); },
            Qt::QueuedConnection);
    }
    // A batch that is not full holds every fact there is: nothing to count. This is the
    // case at each look of a counter whose head office keeps up.
    if (facts && facts->size() < batchSize_)
        showPending(facts->size());
    else
        showPending();
}

void HeadOfficeLink::retryRefused()
{
    retryRefused_ = true;
    wake();
}

void HeadOfficeLink::onSent(qint64 lastSequence, const QList<Refusal>& refused)
{
    inFlight_ = false;
    failing_ = false;
    reason_.clear();
    // Facts the head office has but the outbox keeps are sent again and counted once; the
    // next look tries again, rather than sending them again at once.
    if (!outbox_.remove(lastSequence, refused)) {
        failing_ = true;
        reason_ = QStringLiteral("已发送的数据不能在历史数据库里标记为已发送。");
        showPending();
        return;
    }
    // Counting what waits reads the whole outbox: once a batch, as the next one goes.
    wake();
}

void HeadOfficeLink::onUnreachable(const QString& why)
{
    failing_ = true;
    reason_ = why;
    showPending();
}

void HeadOfficeLink::onLogCompared(const LogComparison& comparison)
{
    // Entries written before this may have taken numbers the head office holds (the log
    // was cut short meanwhile): it keeps its own, and the comparison said so.
    if (history_)
        history_->auditLog().continueNumberingAfter(comparison.headOfficeNewest);
    logDiffersFrom_ = comparison.differsFrom;
    showPending(status_.pending);
}

void HeadOfficeLink::showPending(std::optional<qint64> pending)
{
    if (!pending)
        pending = outbox_.pendingCount();
    const std::optional<Refusals> refusals = outbox_.refusals();
    HeadOfficeStatus status;
    status.pending = pending.value_or(status_.pending);
    status.refused = refusals ? refusals->count : status_.refused;
    status.logDiffersFrom = logDiffersFrom_;
    if (failing_) {
        status.state = HeadOfficeStatus::State::Unreachable;
        status.reason = reason_;
    } else if (!pending || !refusals) {
        // Facts may wait that cannot be seen: never "sent" then.
        status.state = HeadOfficeStatus::State::Unknown;
        status.reason =
            QStringLiteral("历史数据库现在不能读取，不知道还有多少数据没有发送到总店。");
    } else if (refusals->count > 0) {
        status.state = HeadOfficeStatus::State::Refused;
        status.reason = refusals->firstReason;
    } else {
        status.state = status.pending == 0 ? HeadOfficeStatus::State::Synced
                                           : HeadOfficeStatus::State::Pending;
    }
    show(status);
}

void HeadOfficeLink::show(HeadOfficeStatus status)
{
    if (status == status_)
        return;
    status_ = std::move(status);
    emit statusChanged(status_);
}

} // namespace quorvel
