#include "HistoryLocalLog.h"

#include "storage/History.h"

#include <QObject>
#include <QSemaphore>
#include <QThread>
#include <memory>

namespace quorvel {

namespace {

// How often a wait for the counter's thread looks whether it should end.
constexpr int LookMs = 100;

} // namespace

HistoryLocalLog::HistoryLocalLog(const History& history, QObject& context)
    : history_(history), context_(context)
{}

template <typename T>
std::optional<T> HistoryLocalLog::ask(const std::function<std::optional<T>()>& read) const
{
    if (QThread::currentThread() == context_.thread())
        return read();
    // An ending sender asks nothing more: its link, the context, may be going.
    if (QThread::currentThread()->isInterruptionRequested())
        return std::nullopt;
    struct Answer
    {
        QSemaphore ready;
        std::optional<T> value;
    };
    // Shared with the read, which may still run after a wait given up.
    const auto answer = std::make_shared<Answer>();
    QMetaObject::invokeMethod(
        &context_,
        [answer, read] {
            answer->value = read();
            answer->ready.release();
        },
        Qt::QueuedConnection);
    while (!answer->ready.tryAcquire(1, LookMs)) {
        if (QThread::currentThread()->isInterruptionRequested())
            return std::nullopt;
    }
    return answer->value;
}

std::optional<QByteArray> HistoryLocalLog::hash(qint64 number)
{
    const std::optional<QByteArray> hash = ask<QByteArray>(
        [&history = history_, number] { return history.auditLog().entryHash(number); });
    return hash ? std::optional(hash->toHex()) : std::nullopt;
}

std::optional<qint64> HistoryLocalLog::count(qint64 from, qint64 to)
{
    return ask<qint64>(
        [&history = history_, from, to] { return history.auditLog().entryCount(from, to); });
}

} // namespace quorvel
