#include "HeadOfficeLink.h"

#include "storage/Outbox.h"

namespace quorvel {

namespace {

// How often the outbox is looked at for facts queued meanwhile.
constexpr std::chrono::milliseconds LookInterval(1000);

} // namespace

HeadOfficeLink::HeadOfficeLink(Outbox& outbox, const HeadOfficeSettings& settings,
                               SenderTiming timing, QObject* parent)
    : QObject(parent), outbox_(outbox), problem_(settings.problem()),
      sender_(new HeadOfficeSender(settings, timing))
{
    thread_.setObjectName(QStringLiteral("head office"));
    sender_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, sender_, &QObject::deleteLater);
    connect(sender_, &HeadOfficeSender::sent, this, &HeadOfficeLink::onSent);
    connect(sender_, &HeadOfficeSender::unreachable, this, &HeadOfficeLink::onUnreachable);
    look_.setInterval(LookInterval);
    connect(&look_, &QTimer::timeout, this, &HeadOfficeLink::wake);
}

HeadOfficeLink::~HeadOfficeLink()
{
    thread_.requestInterruption();
    thread_.quit();
    thread_.wait();
}

void HeadOfficeLink::start()
{
    if (!problem_.isEmpty()) {
        failing_ = true;
        reason_ = problem_;
        showPending();
        return;
    }
    thread_.start();
    look_.start();
    wake();
}

void HeadOfficeLink::wake()
{
    if (!problem_.isEmpty() || inFlight_ || !thread_.isRunning())
        return;
    // A history that cannot be read now is read again at the next look.
    const std::optional<QList<OutgoingFact>> facts = outbox_.oldest(BatchSize);
    if (facts && !facts->isEmpty()) {
        inFlight_ = true;
        QMetaObject::invokeMethod(
            sender_, [sender = sender_, batch = *facts] { sender->send(batch); },
            Qt::QueuedConnection);
    }
    showPending();
}

void HeadOfficeLink::onSent(qint64 lastSequence)
{
    inFlight_ = false;
    failing_ = false;
    reason_.clear();
    // Facts the head office has but the outbox keeps are sent again and counted once; the
    // next look tries again, rather than sending them again at once.
    if (!outbox_.remove(lastSequence)) {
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

void HeadOfficeLink::showPending()
{
    const std::optional<qint64> pending = outbox_.pendingCount();
    HeadOfficeStatus status;
    status.pending = pending.value_or(status_.pending);
    status.reason = failing_ ? reason_ : QString();
    status.state = failing_              ? HeadOfficeStatus::State::Unreachable
                   : status.pending == 0 ? HeadOfficeStatus::State::Synced
                                         : HeadOfficeStatus::State::Pending;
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
