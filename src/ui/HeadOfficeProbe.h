#pragma once

#include "headoffice/HeadOfficeSettings.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>

class QThread;

namespace quorvel {

// "测试连接": one connection attempt to the head office with the settings as typed, and its
// tables brought up to date, on a thread of its own so that the settings dialog stays
// responsive while the network is slow. Nothing of the café is sent.
class HeadOfficeProbe final : public QObject
{
    Q_OBJECT

public:
    // How long the connection, and then the tables, may take each.
    static constexpr std::chrono::milliseconds Patience{10000};

    explicit HeadOfficeProbe(QObject* parent = nullptr);
    // Cuts an attempt short without waiting for it: a host name being looked up cannot be
    // interrupted, and the dialog must close at once. The thread ends by itself.
    ~HeadOfficeProbe() override;

    // Starts an attempt with settings that have no problem; one at a time.
    void start(const HeadOfficeSettings& settings);
    [[nodiscard]] bool isRunning() const { return !thread_.isNull(); }

signals:
    // On the probe's thread: an empty `why` when the head office is ready.
    void finished(const QString& why);

private:
    // Deletes itself once finished; touched on the probe's thread only.
    QPointer<QThread> thread_;
};

} // namespace quorvel
