#pragma once

#include "DaemonProcess.h"
#include "Patience.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>

namespace quorvel::test {

// A session bus of the test's own: dbus-daemon listening in `folder`, which must exist and
// stay while the bus runs. It starts no service by itself, so that nothing of the machine
// (its keyring daemon, say) comes up on it: the test brings what it wants.
class PrivateSessionBus
{
public:
    explicit PrivateSessionBus(const QString& folder)
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (program.isEmpty()) {
            error_ = QStringLiteral("dbus-daemon is not installed (Debian package dbus-daemon)");
            return;
        }
        const QString configuration = QDir(folder).filePath(QStringLiteral("bus.conf"));
        QFile file(configuration);
        if (!file.open(QIODevice::WriteOnly) || file.write(Configuration(folder)) < 0 ||
            !file.flush()) {
            error_ = QStringLiteral("cannot write ") + configuration;
            return;
        }
        QProcess& process = daemon_.process();
        process.setProgram(program);
        process.setArguments({QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                              QStringLiteral("--config-file=") + configuration});
        process.setStandardInputFile(QProcess::nullDevice());
        process.start();
        // Ready once it prints its address.
        const QDeadlineTimer deadline(PatienceMs);
        while (!process.canReadLine()) {
            if (!process.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
                error_ = QStringLiteral("dbus-daemon did not start: ") + process.errorString() +
                         QLatin1Char(' ') + QString::fromLocal8Bit(process.readAllStandardError());
                return;
            }
        }
        address_ = process.readLine().trimmed();
    }

    [[nodiscard]] bool isRunning() const { return !address_.isEmpty(); }
    [[nodiscard]] QString error() const { return error_; }
    // For DBUS_SESSION_BUS_ADDRESS.
    [[nodiscard]] QByteArray address() const { return address_; }

    // A connection of the test's own to the bus, under `name` (see QDBusConnection).
    [[nodiscard]] QDBusConnection connect(const QString& name) const
    {
        return QDBusConnection::connectToBus(QString::fromUtf8(address_), name);
    }

    void stop() { daemon_.stop(); }

private:
    static QByteArray Configuration(const QString& folder)
    {
        return R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=)" +
               folder.toHtmlEscaped().toUtf8() + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
    }

    DaemonProcess daemon_;
    QByteArray address_;
    QString error_;
};

} // namespace quorvel::test
