#pragma once

#include "DaemonProcess.h"
#include "Patience.h"
#include "PrivateSessionBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <sys/stat.h>

namespace quorvel::test {

// GNOME's keyring daemon serving the Secret Service on a private bus. Its files live in
// `home`, where HOME and the XDG folders point, so nothing of the machine's keyrings is read
// or touched. As a login does, it makes the login keyring and unlocks it with a password
// given on its standard input; that keyring is the default collection new secrets go to.
class KeyringDaemon
{
public:
    KeyringDaemon(const PrivateSessionBus& bus, const QString& home) : bus_(bus)
    {
        const QString program =
            QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
        if (program.isEmpty()) {
            error_ = QStringLiteral("gnome-keyring-daemon is not installed (Debian package "
                                    "gnome-keyring)");
            return;
        }
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        environment.insert(QStringLiteral("HOME"), home);
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            environment.insert(QString::fromLatin1(name),
                               home + QLatin1Char('/') + QString::fromLatin1(name).toLower());
        // Its control socket goes there; the folder must be the user's alone.
        const QString runtime = home + QStringLiteral("/xdg_runtime_dir");
        if (!QDir().mkpath(runtime) || ::chmod(QFile::encodeName(runtime).constData(), 0700) != 0) {
            error_ = QStringLiteral("cannot make ") + runtime;
            return;
        }
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QString::fromUtf8(bus.address()));

        QProcess& process = daemon_.process();
        process.setProcessEnvironment(environment);
        process.setProgram(program);
        process.setArguments({QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                              QStringLiteral("--components=secrets")});
        process.start();
        if (!process.waitForStarted(PatienceMs)) {
            error_ = QStringLiteral("cannot run gnome-keyring-daemon: ") + process.errorString();
            return;
        }
        process.write("login keyring of the test");
        process.closeWriteChannel();
        waitForDefaultCollection();
    }

    [[nodiscard]] bool isRunning() const { return !collection_.isEmpty(); }
    // Why it is not running, with the daemon's own words.
    [[nodiscard]] QString error() const { return error_; }

    // Locks the login keyring, as a screen lock or the keyring's own timeout does; it stays
    // locked until a password is typed into an unlock prompt. Empty, or what went wrong.
    [[nodiscard]] QString lock() const
    {
        const QString connectionName = QStringLiteral("keyring-daemon-lock");
        QDBusMessage call = serviceCall(QStringLiteral("Lock"));
        call << QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(collection_)});
        QDBusConnection connection = bus_.connect(connectionName);
        const QDBusMessage reply = connection.call(call, QDBus::Block, PatienceMs);
        QDBusConnection::disconnectFromBus(connectionName);
        return reply.type() == QDBusMessage::ReplyMessage ? QString() : reply.errorMessage();
    }

    void stop() { daemon_.stop(); }

private:
    static QDBusMessage serviceCall(const QString& method)
    {
        return QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
            QStringLiteral("org.freedesktop.Secret.Service"), method);
    }

    // Ready once the default collection is there: the name on the bus alone comes before
    // the login keyring is made.
    void waitForDefaultCollection()
    {
        const QString connectionName = QStringLiteral("keyring-daemon-start");
        QDBusConnection connection = bus_.connect(connectionName);
        QDBusMessage call = serviceCall(QStringLiteral("ReadAlias"));
        call << QStringLiteral("default");
        QProcess& process = daemon_.process();
        const QDeadlineTimer deadline(PatienceMs);
        QString lastAnswer;
        for (;;) {
            const QDBusMessage reply = connection.call(call, QDBus::Block, PatienceMs);
            const QString path = reply.arguments().value(0).value<QDBusObjectPath>().path();
            if (reply.type() == QDBusMessage::ReplyMessage && !path.isEmpty() &&
                path != QStringLiteral("/")) {
                collection_ = path;
                break;
            }
            lastAnswer = reply.type() == QDBusMessage::ErrorMessage ? reply.errorMessage()
                                                                    : QStringLiteral("none");
            // waitForFinished is the pause between the looks, and sees the daemon end.
            if (process.waitForFinished(20) || process.state() == QProcess::NotRunning) {
                error_ = QStringLiteral("gnome-keyring-daemon ended: ") +
                         QString::fromLocal8Bit(process.readAllStandardError());
                break;
            }
            if (deadline.hasExpired()) {
                error_ = QStringLiteral("gnome-keyring-daemon made no default keyring (last "
                                        "answer: %1): ")
                             .arg(lastAnswer) +
                         QString::fromLocal8Bit(process.readAllStandardError());
                break;
            }
        }
        QDBusConnection::disconnectFromBus(connectionName);
    }

    const PrivateSessionBus& bus_;
    DaemonProcess daemon_;
    QString collection_; // the login keyring's object path, once it is there
    QString error_;
};

} // namespace quorvel::test
