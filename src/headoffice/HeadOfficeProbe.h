#pragma once

#include "headoffice/HeadOfficeSettings.h"
#include "platform/PgWorker.h"

#include <QObject>
#include <QString>
#include <chrono>

namespace quorvel {

// "测试连接": one connection attempt to the head office with the settings as typed, and a look
// at whether its tables are there at this program's version, on a worker's thread
// (PgWorker) so that the settings dialog stays responsive while the network is slow. It
// changes nothing at the head office: the tables are made and upgraded by the counter that
// connects with the owner's role. Nothing of the café is sent.
class HeadOfficeProbe final : public QObject
{
    Q_OBJECT

public:
    // How long the connection, and then the look at the tables, may take each.
    static constexpr std::chrono::milliseconds Patience{10000};

    explicit HeadOfficeProbe(QObject* parent = nullptr);
    // Cuts an attempt short and ends the worker (within PgWorker's bound): the dialog closes
    // at once, whatever the network or the name's resolver is doing.
    ~HeadOfficeProbe() override;

    // Starts an attempt with settings that have no problem; one at a time.
    void start(const HeadOfficeSettings& settings);
    [[nodiscard]] bool isRunning() const { return running_; }

signals:
    // On the probe's own thread: an empty `why` when the head office is ready.
    void finished(const QString& why);

private:
    // One attempt, on the worker's thread: an empty text when the head office is ready,
    // else why not, for the operator. The connection is left closed.
    [[nodiscard]] static QString probe(PgConnection& connection, const HeadOfficeSettings& settings,
                                       const PgConnection::Interrupted& interrupted);

    bool running_ = false;
    PgWorker worker_; // ended in the destructor, before the other members go
};

} // namespace quorvel
