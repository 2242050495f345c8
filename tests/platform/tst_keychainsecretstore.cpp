#include "KeyringDaemon.h"
#include "PrivateSessionBus.h"
#include "ScopedEnvironment.h"
#include "TestProgramDir.h"
#include "platform/KeychainSecretStore.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QDir>
#include <QTest>
#include <chrono>
#include <memory>

// GLib names a structure member "signals", which Qt's keyword would turn into "public:".
#undef signals
#include <gio/gio.h>

using namespace quorvel;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Outcome = SecretStore::Outcome;

namespace {

const QString FolderA = u"/home/网吧/Quorvel 数据"_s;
const QString FolderB = u"/srv/quorvel/二号店"_s;

const QString NoBus = u"没有桌面会话总线（D-Bus），无法使用密钥环"_s;

struct ObjectUnref
{
    void operator()(gpointer object) const { g_object_unref(object); }
};

// The unlock prompt of a desktop where nobody is at the screen: it takes every request to
// show the prompt and never answers.
class SilentPrompter : public QDBusVirtualObject
{
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage&, const QDBusConnection&) override { return true; }
};

} // namespace

// GLib keeps the first session-bus connection a store opens for the rest of the process, so
// the tests run in this order: without a bus first, then on one private bus with one keyring
// daemon that serve the rest; the keyring stays locked after its test, and the bus goes in
// the last one.
class TestKeychainSecretStore : public QObject
{
    Q_OBJECT

private slots:
    // Without a session bus no store can answer: said at once, with the reason.
    void withoutASessionBusNothingIsKept_data()
    {
        QTest::addColumn<bool>("addressGiven");
        QTest::newRow("the bus's socket is gone") << true;
        QTest::newRow("no address, no display to start one for") << false;
    }
    void withoutASessionBusNothingIsKept()
    {
        QFETCH(bool, addressGiven);
        test::TestProgramDir dir;
        test::ScopedEnvironment environment;
        if (addressGiven) {
            environment.set("DBUS_SESSION_BUS_ADDRESS",
                            "unix:path=" + QFile::encodeName(dir.filePath(u"gone"_s)));
        } else {
            environment.unset("DBUS_SESSION_BUS_ADDRESS");
            environment.unset("DISPLAY");
            // Where GLib looks for a bus of the user's session.
            environment.set("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
        }
        KeychainSecretStore store;

        const SecretStore::Lookup lookup = store.read(FolderA);
        QCOMPARE(lookup.outcome, Outcome::Unavailable);
        QCOMPARE(lookup.reason, NoBus);
        QString reason;
        QVERIFY(!store.write(FolderA, "secret", reason));
        QCOMPARE(reason, NoBus);
    }

    void aSecretServiceKeepsEachFoldersSecret()
    {
        if (const QString missing = startKeyring(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        KeychainSecretStore store;
        QCOMPARE(store.read(FolderA).outcome, Outcome::NotFound);

        // Any bytes come back as they were given.
        const QByteArray secret("\0pass phrase\n\xff\x80", 16);
        QString reason;
        QVERIFY2(store.write(FolderA, secret, reason), qPrintable(reason));
        SecretStore::Lookup lookup = store.read(FolderA);
        QCOMPARE(lookup.outcome, Outcome::Found);
        QCOMPARE(lookup.secret, secret);
        QCOMPARE(store.read(FolderB).outcome, Outcome::NotFound);

        QVERIFY2(store.write(FolderB, "secret B", reason), qPrintable(reason));
        QVERIFY2(store.write(FolderA, "secret A, anew", reason), qPrintable(reason));
        QCOMPARE(store.read(FolderA).secret, "secret A, anew"_ba);
        QCOMPARE(store.read(FolderB).secret, "secret B"_ba);
        // Another service's secrets are its own.
        QCOMPARE(KeychainSecretStore(u"Quorvel 测试"_s).read(FolderA).outcome, Outcome::NotFound);
    }

    // A locked keyring is no keyring without the secret: where its unlock prompt cannot be
    // shown, and where nobody answers it.
    void aLockedKeyringIsUnavailable()
    {
        if (const QString missing = startKeyring(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        KeychainSecretStore store;
        QString reason;
        QVERIFY2(store.write(FolderA, "secret", reason), qPrintable(reason));
        const QString locked = keyring_->lock();
        QVERIFY2(locked.isEmpty(), qPrintable(locked));

        SecretStore::Lookup lookup = store.read(FolderA);
        QCOMPARE(lookup.outcome, Outcome::Unavailable);
        QCOMPARE(lookup.reason, u"密钥环已锁定"_s);
        QVERIFY(!store.write(FolderB, "secret B", reason));
        QCOMPARE(reason, u"密钥环拒绝了访问（可能已锁定）"_s);

        // With a prompt on a screen nobody looks at, the store gives up after its time.
        const QString prompterName = u"silent-prompter"_s;
        SilentPrompter prompter;
        {
            QDBusConnection connection = bus_->connect(prompterName);
            QVERIFY(connection.registerVirtualObject(u"/org/gnome/keyring/Prompter"_s, &prompter));
            QVERIFY(connection.registerService(u"org.gnome.keyring.SystemPrompter"_s));
        }
        lookup = KeychainSecretStore(u"Quorvel"_s, 2s).read(FolderA);
        QDBusConnection::disconnectFromBus(prompterName);
        QCOMPARE(lookup.outcome, Outcome::Unavailable);
        QCOMPARE(lookup.reason, u"密钥环在 2 秒内没有应答（可能在等待解锁）"_s);
    }

    // GLib ends a process whose session bus goes away under a connection it shares, unless
    // told otherwise; the counter must not go down with a session bus that restarts. Once the
    // bus is gone, the store says so.
    void theCounterOutlivesItsSessionBus()
    {
        if (const QString missing = startKeyring(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        KeychainSecretStore store;
        QCOMPARE(store.read(u"/home/网吧/第三个"_s).outcome, Outcome::NotFound);

        keyring_->stop();
        bus_->stop();
        // GLib tells of the closed connection from the event loop, and would end the process
        // right after this test's handler.
        QTRY_VERIFY_WITH_TIMEOUT(busClosed_, test::PatienceMs);
        const SecretStore::Lookup lookup = store.read(FolderA);
        QCOMPARE(lookup.outcome, Outcome::Unavailable);
        QCOMPARE(lookup.reason, NoBus);
    }

    void cleanupTestCase()
    {
        if (keyring_)
            keyring_->stop();
        if (bus_)
            bus_->stop();
    }

private:
    // The private bus and its keyring daemon, started by the first test that needs them,
    // with this process's session bus pointed at the bus. Empty, or why the machine cannot
    // run them.
    [[nodiscard]] QString startKeyring()
    {
        if (!bus_) {
            bus_ = std::make_unique<test::PrivateSessionBus>(busDir_.path());
            if (bus_->isRunning())
                environment_.set("DBUS_SESSION_BUS_ADDRESS", bus_->address());
        }
        if (!bus_->isRunning())
            return u"no private session bus: "_s + bus_->error();
        if (!keyring_)
            keyring_ = std::make_unique<test::KeyringDaemon>(*bus_, home_.path());
        if (!keyring_->isRunning())
            return u"no Secret Service: "_s + keyring_->error();
        // Held from here on, so that it is the one the stores use, and watched.
        if (!glibBus_) {
            glibBus_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
            if (!glibBus_)
                return u"GLib cannot reach the private bus"_s;
            g_signal_connect(glibBus_.get(), "closed", G_CALLBACK(&onBusClosed), &busClosed_);
        }
        return {};
    }

    static void onBusClosed(GDBusConnection*, gboolean, GError*, gpointer closed)
    {
        *static_cast<bool*>(closed) = true;
    }

    test::TestProgramDir busDir_;
    test::TestProgramDir home_;
    test::ScopedEnvironment environment_;
    std::unique_ptr<test::PrivateSessionBus> bus_;
    std::unique_ptr<test::KeyringDaemon> keyring_;
    // GLib's shared connection to the session bus, and whether it has seen the bus go.
    std::unique_ptr<GDBusConnection, ObjectUnref> glibBus_;
    bool busClosed_ = false;
};

QTEST_GUILESS_MAIN(TestKeychainSecretStore)
#include "tst_keychainsecretstore.moc"
