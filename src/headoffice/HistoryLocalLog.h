#pragma once

#include "headoffice/LocalLog.h"

#include <functional>

class QObject;

namespace quorvel {

class History;

// The history's log, read for the sender's thread on the thread the history lives on (the
// counter's), whose objects are used there only. The sender waits for each answer; the
// counter never waits for the sender. A wait gives up when the sender's thread is asked
// to end.
class HistoryLocalLog final : public LocalLog
{
public:
    // `context` lives on the history's thread and outlives every read asked of it while the
    // sender's thread has not been asked to end.
    HistoryLocalLog(const History& history, QObject& context);

    [[nodiscard]] std::optional<QByteArray> hash(qint64 number) override;
    [[nodiscard]] std::optional<qint64> count(qint64 from, qint64 to) override;

private:
    template <typename T>
    [[nodiscard]] std::optional<T> ask(const std::function<std::optional<T>()>& read) const;

    const History& history_;
    QObject& context_;
};

} // namespace quorvel
