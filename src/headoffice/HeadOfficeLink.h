#pragma once

#include "headoffice/HeadOfficeSender.h"
#include "headoffice/HeadOfficeSettings.h"
#include "headoffice/HeadOfficeStatus.h"
#include "platform/PgWorker.h"

#include <QObject>
#include <QTimer>
#include <optional>

namespace quorvel {

class History;
class Outbox;

// The counter's side of its head office, on the user-interface thread: it takes the oldest
// facts of the outbox, hands them to the sender's thread, and removes them once the head
// office has committed them. A crash between the two sends them again; the head office
// keeps one of each. Facts the head office refused are kept aside in the history and sent
// again at each start, and when asked.
class HeadOfficeLink : public QObject
{
    Q_OBJECT

public:
    // Each batch costs the history one synced commit of its own, which a busy disk makes
    // tens of milliseconds: fewer, larger batches catch up a backlog faster, while reading
    // one on the user-interface thread still takes only some ten milliseconds.
    static constexpr int DefaultBatchSize = 5000;

    HeadOfficeLink(Outbox& outbox, const HeadOfficeSettings& settings, SenderTiming timing = {},
                   int batchSize = DefaultBatchSize, QObject* parent = nullptr);
    // Ends the sender's worker (within PgWorker's bound); a batch on its way is sent again
    // at the next start.
    ~HeadOfficeLink() override;

    // Compares the history's log with what the head office holds of it at each connection,
    // and numbers the log's next entries past the head office's newest; the status tells
    // where they differ. Before start(); the history outlives the link.
    void anchorLog(History& history);
    // Starts sending, refused facts first, unless the settings cannot be used: the facts then
    // wait, and the status says why.
    void start();
    [[nodiscard]] const HeadOfficeStatus& status() const { return status_; }

public slots:
    // Facts may have been queued: sends them now rather than at the next look.
    void wake();
    // The head office may take the refused facts now (the owner mended it, and "测试连接"
    // reached it): they are sent again.
    void retryRefused();

signals:
    void statusChanged(const quorvel::HeadOfficeStatus& status);

private:
    void onSent(qint64 lastSequence, const QList<Refusal>& refused);
    void onUnreachable(const QString& why);
    void onLogCompared(const LogComparison& comparison);
    void show(HeadOfficeStatus status);
    // Shows what waits: `pending` when known, else counted in the outbox.
    void showPending(std::optional<qint64> pending = std::nullopt);

    Outbox& outbox_;
    int batchSize_;
    QString problem_;
    PgWorker worker_;
    HeadOfficeSender* sender_; // lives and ends on the worker's thread
    QTimer look_;              // looks for new facts while nothing is on its way
    bool inFlight_ = false;
    bool failing_ = false;
    bool retryRefused_ = false; // done once nothing is on its way
    QString reason_;
    History* history_ = nullptr; // whose log is compared, when anchored
    qint64 logDiffersFrom_ = 0;
    HeadOfficeStatus status_;
};

} // namespace quorvel
