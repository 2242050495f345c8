#pragma once

#include "headoffice/HeadOfficeSettings.h"
#include "headoffice/LogAnchor.h"
#include "platform/PgConnection.h"
#include "storage/Outbox.h"

#include <QList>
#include <QObject>
#include <chrono>
#include <memory>
#include <utility>

class QTimer;

namespace quorvel {

// How the sender waits: the first retry's delay, doubled at each failure up to the longest,
// and how long one statement may take before the connection counts as lost.
struct SenderTiming
{
    std::chrono::milliseconds firstRetry{1000};
    std::chrono::milliseconds longestRetry{60000};
    std::chrono::milliseconds patience{30000};
};

// Sends batches of facts to the head office on a worker's thread (PgWorker), with the
// worker's connection: the counter never waits for the network. A batch is tried until
// the head office has committed it, however long that takes; nothing is ever given up.
// Facts the head office refuses for what they hold are told apart from a network fault:
// the batch is halved until they are found, and every other fact goes through.
class HeadOfficeSender : public QObject
{
    Q_OBJECT

public:
    // `connection` is the worker's that the sender lives with, on its thread.
    HeadOfficeSender(HeadOfficeSettings settings, SenderTiming timing, PgConnection& connection);
    ~HeadOfficeSender() override;

    // Takes the batch and tries it now; on the sender's thread only, one batch at a time.
    void send(const QList<OutgoingFact>& facts);
    // The café's log, compared with the head office's at each connection before anything
    // is sent; without it, nothing is compared. Before the sender's thread starts.
    void setLocalLog(std::shared_ptr<LocalLog> log) { localLog_ = std::move(log); }

signals:
    // The head office committed every fact up to this sequence but the refused ones.
    void sent(qint64 lastSequence, const QList<quorvel::Refusal>& refused);
    // The batch could not be sent, and is tried again later.
    void unreachable(const QString& why);
    // What the comparison of the logs found at a connection.
    void logCompared(const quorvel::LogComparison& comparison);

private:
    void attempt();
    // False, with `why`, when the connection was lost on the way.
    [[nodiscard]] bool compareLogs(QString& why);

    HeadOfficeSettings settings_;
    SenderTiming timing_;
    PgConnection& connection_;
    std::shared_ptr<LocalLog> localLog_;
    // The tables checked, the branch registered and the logs compared on this connection.
    bool ready_ = false;
    QList<OutgoingFact> batch_;
    // The parts of the batch still to send, as [first, last) in it, in order: the whole
    // batch, or halves of a part the head office refused.
    QList<std::pair<qsizetype, qsizetype>> parts_;
    QList<Refusal> refused_;
    std::chrono::milliseconds nextRetry_;
    QTimer* retry_;
};

} // namespace quorvel
