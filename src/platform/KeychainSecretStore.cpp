#include "KeychainSecretStore.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <qt6keychain/keychain.h>
#include <utility>

// GLib names a structure member "signals", which Qt's keyword would turn into "public:".
#undef signals
#include <gio/gio.h>

namespace quorvel {
namespace {

struct ObjectUnref
{
    void operator()(gpointer object) const { g_object_unref(object); }
};
using BusConnection = std::unique_ptr<GDBusConnection, ObjectUnref>;

struct VariantUnref
{
    void operator()(GVariant* value) const { g_variant_unref(value); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

// GLib's shared connection to the session bus: the one libsecret, QtKeychain's way to the
// Secret Service, talks over. Null without a session bus, where no store can answer: saying
// so at once spares the wait. Also null once the bus has gone away, as GLib keeps that
// connection, closed, for the rest of the process.
// GLib ends the whole process when the bus closes this connection; the counter must not go
// down with a session bus that restarts, so that is switched off. The connection is held
// through the job, so that libsecret takes this same one.
BusConnection sessionBus()
{
    // A desktop session names its bus, or has it in its runtime folder. Without either (a
    // bare X display, a server), GLib would start a bus of its own through dbus-launch,
    // whose keyring then asks, on a display with no desktop around it, for a new keyring.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") &&
        (runtime.isEmpty() || !QFileInfo(QFile::decodeName(runtime) + u"/bus").exists()))
        return nullptr;
    GError* error = nullptr;
    BusConnection bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (error != nullptr)
        g_error_free(error);
    if (!bus)
        return bus;
    g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
    if (g_dbus_connection_is_closed(bus.get()))
        bus.reset();
    return bus;
}

// Whether the Secret Service holds a locked item of ours for `account`. In a locked keyring
// a lookup answers "not found" when the unlock prompt cannot be shown or is dismissed; that
// must not pass for a store without the secret. The attributes are those QtKeychain stores.
bool lockedItemExists(GDBusConnection* bus, const QString& service, const QString& account,
                      int timeoutMs)
{
    GVariantBuilder attributes;
    g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
    g_variant_builder_add(&attributes, "{ss}", "user", account.toUtf8().constData());
    g_variant_builder_add(&attributes, "{ss}", "server", service.toUtf8().constData());
    const Variant reply(g_dbus_connection_call_sync(
        bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
        "org.freedesktop.Secret.Service", "SearchItems", g_variant_new("(a{ss})", &attributes),
        G_VARIANT_TYPE("(aoao)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, timeoutMs, nullptr, nullptr));
    if (!reply)
        return false;
    const Variant locked(g_variant_get_child_value(reply.get(), 1));
    return g_variant_n_children(locked.get()) > 0;
}

struct Answer
{
    bool came = false;
    QKeychain::Error error = QKeychain::NoError;
    QString detail;
    QByteArray data; // what a read found
};

// Starts `job` and waits for its answer or the end of `timeout`. A job that has not answered
// is left to end by itself: QtKeychain's callbacks still point at it, so deleting it would
// crash the program when the answer comes; it deletes itself then. Until then QtKeychain
// starts no other job, as it runs them one at a time.
Answer run(QKeychain::Job* job, std::chrono::milliseconds timeout)
{
    // Never the plain-text file: a store that does not answer is Unavailable, and the
    // program keeps the secret in its own key file of the owner alone.
    job->setInsecureFallback(false);
    Answer answer;
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* done) {
        answer.came = true;
        answer.error = done->error();
        answer.detail = done->errorString();
        if (const auto* reading = qobject_cast<QKeychain::ReadPasswordJob*>(done))
            answer.data = reading->binaryData();
        loop.quit();
    });
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    job->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return answer;
}

QString noBusReason()
{
    return QStringLiteral("没有桌面会话总线（D-Bus），无法使用密钥环");
}

QString failureReason(const Answer& answer, std::chrono::milliseconds timeout)
{
    if (!answer.came) {
        const auto seconds = std::chrono::ceil<std::chrono::seconds>(timeout).count();
        return QStringLiteral("密钥环在 %1 秒内没有应答（可能在等待解锁）").arg(seconds);
    }
    switch (answer.error) {
    case QKeychain::NoBackendAvailable:
        return QStringLiteral("本机没有可用的密钥环服务");
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return QStringLiteral("密钥环拒绝了访问（可能已锁定）");
    default:
        // The store's own words, for whoever looks after the machine; they never hold the
        // secret.
        return QStringLiteral("无法使用密钥环服务（%1）").arg(answer.detail);
    }
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service, std::chrono::milliseconds timeout)
    : service_(std::move(service)), timeout_(timeout)
{}

SecretStore::Lookup KeychainSecretStore::read(const QString& account)
{
    const BusConnection bus = sessionBus();
    if (!bus)
        return {Outcome::Unavailable, {}, noBusReason()};
    const QDeadlineTimer deadline(timeout_);
    auto* job = new QKeychain::ReadPasswordJob(service_);
    job->setKey(account);
    Answer answer = run(job, timeout_);
    if (answer.came && answer.error == QKeychain::NoError)
        return {Outcome::Found, std::move(answer.data), {}};
    if (answer.came && answer.error == QKeychain::EntryNotFound) {
        const auto left = static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1));
        if (lockedItemExists(bus.get(), service_, account, left))
            return {Outcome::Unavailable, {}, QStringLiteral("密钥环已锁定")};
        return {Outcome::NotFound, {}, {}};
    }
    return {Outcome::Unavailable, {}, failureReason(answer, timeout_)};
}

bool KeychainSecretStore::write(const QString& account, const QByteArray& secret, QString& reason)
{
    const BusConnection bus = sessionBus();
    if (!bus) {
        reason = noBusReason();
        return false;
    }
    auto* job = new QKeychain::WritePasswordJob(service_);
    job->setKey(account);
    // As bytes (QtKeychain stores them in Base64): the secret comes back exactly as given.
    job->setBinaryData(secret);
    const Answer answer = run(job, timeout_);
    if (answer.came && answer.error == QKeychain::NoError)
        return true;
    reason = failureReason(answer, timeout_);
    return false;
}

} // namespace quorvel
