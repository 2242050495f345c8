// The worker that owns the thread and the connection of every way to a head office, against
// a real PostgreSQL server: it ends when asked whatever a name's resolver or the network is
// doing, its connection closed on its own thread; and a server's name, looked up beside
// that thread, is still the one TLS and the password file go by.
#include "HeldNameLookup.h"
#include "Patience.h"
#include "PgServer.h"
#include "ScopedEnvironment.h"
#include "StallingProxy.h"
#include "platform/PgWorker.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <memory>
#include <mutex>

using namespace quorvel;
using namespace Qt::StringLiterals;
namespace HeldNameLookup = quorvel::test::HeldNameLookup;

namespace {

// Longer than the test waits for anything: a wait of the connection ends only when asked.
constexpr std::chrono::milliseconds Endless(4 * test::PatienceMs);
constexpr std::chrono::milliseconds Patience(test::PatienceMs);

// What the worker was doing when it was asked to end.
enum class Wait { NameLookup, Connecting, Statement };

// What the jobs saw on the worker's thread.
struct Seen
{
    std::mutex mutex;
    bool connected = false;
    bool began = false; // the job that is to wait
    QString error;      // the connection's, after that job
    bool openAfter = true;
};

} // namespace

Q_DECLARE_METATYPE(Wait)

class TestPgWorker : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::PgServer> server;
    std::unique_ptr<test::PgServer> tlsServer;
    QTemporaryDir secrets;

    [[nodiscard]] QString passwordFile() const { return secrets.filePath(u"pgpass"_s); }

private slots:
    void initTestCase()
    {
        server = std::make_unique<test::PgServer>();
        QVERIFY2(server->isRunning(), qPrintable(server->error()));
        QVERIFY2(server->createRole("worker", "worker-secret"), qPrintable(server->lastError()));
        tlsServer = std::make_unique<test::PgServer>(test::PgServer::Options{true});
        QVERIFY2(tlsServer->isRunning(), qPrintable(tlsServer->error()));
        QVERIFY2(tlsServer->createRole("worker", "worker-secret"),
                 qPrintable(tlsServer->lastError()));
        // The password for the server's name only: a connection that went by its address
        // would find none.
        QFile passwords(passwordFile());
        QVERIFY(passwords.open(QIODevice::WriteOnly));
        QVERIFY(passwords.write("localhost:*:*:worker:worker-secret\n") > 0);
        QVERIFY(passwords.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    }

    void init() { HeldNameLookup::hold(); }

    // Lookups a test left waiting end, finding nothing.
    void cleanup() { HeldNameLookup::release(); }

    // Asked to end while its job waits for a name's resolver that says nothing, for a server
    // that says nothing as the connection starts, or for the answer to a statement after the
    // network fell silent, the worker ends: the job's wait says why it ended, and the
    // connection is closed on the worker's own thread.
    void endsWhileItWaits_data()
    {
        QTest::addColumn<Wait>("wait");
        QTest::newRow("a name's resolver says nothing") << Wait::NameLookup;
        QTest::newRow("the server says nothing at the start") << Wait::Connecting;
        QTest::newRow("the network falls silent in a statement") << Wait::Statement;
    }
    void endsWhileItWaits()
    {
        QFETCH(Wait, wait);
        test::StallingProxy network(server->port());
        QVERIFY(network.isListening());
        const QByteArray connection =
            wait == Wait::NameLookup
                ? "host=" + QByteArray(HeldNameLookup::Held) + " port=1 sslmode=disable"
                : server->tcpConnection("worker", "worker-secret", "postgres", network.port());
        const auto seen = std::make_shared<Seen>();
        PgWorker worker(u"test"_s);
        worker.start();
        if (wait == Wait::Statement) {
            worker.post([seen, connection](PgConnection& pg) {
                const bool connected = pg.connect(connection, Endless, PgWorker::interruption()) &&
                                       pg.exec("SELECT 1", Endless, PgWorker::interruption()).ok();
                const std::lock_guard lock(seen->mutex);
                seen->connected = connected;
                seen->error = pg.error();
            });
            QTRY_VERIFY2_WITH_TIMEOUT(
                [&] {
                    const std::lock_guard lock(seen->mutex);
                    return seen->connected;
                }(),
                qPrintable(seen->error), test::PatienceMs);
        }
        if (wait == Wait::Connecting || wait == Wait::Statement)
            network.stall();
        worker.post([seen, connection, wait](PgConnection& pg) {
            {
                const std::lock_guard lock(seen->mutex);
                seen->began = true;
            }
            if (wait == Wait::Statement)
                std::ignore = pg.exec("SELECT 1", Endless, PgWorker::interruption());
            else
                std::ignore = pg.connect(connection, Endless, PgWorker::interruption());
            const std::lock_guard lock(seen->mutex);
            seen->error = pg.error();
            seen->openAfter = pg.isOpen();
        });
        // The wait is under way.
        switch (wait) {
        case Wait::NameLookup:
            QTRY_COMPARE_WITH_TIMEOUT(HeldNameLookup::waiting(), 1, test::PatienceMs);
            break;
        case Wait::Connecting:
            QTRY_COMPARE_WITH_TIMEOUT(network.connectionCount(), 1, test::PatienceMs);
            break;
        case Wait::Statement:
            QTRY_VERIFY_WITH_TIMEOUT(
                [&] {
                    const std::lock_guard lock(seen->mutex);
                    return seen->began;
                }(),
                test::PatienceMs);
            break;
        }
        QVERIFY(worker.stop(Patience));
        QVERIFY(!worker.isRunning());
        // The thread has ended: what it saw is all there is.
        QCOMPARE(seen->error, u"程序正在退出，连接已中止。"_s);
        QVERIFY(!seen->openAfter);
        // The name's lookup still waits, on a thread of its own that holds nothing else.
        if (wait == Wait::NameLookup)
            QCOMPARE(HeldNameLookup::waiting(), 1);
    }

    // A program that ends while its worker waits, a TLS connection made on the worker's
    // thread, leaves nothing of OpenSSL's for that thread, nor a thread that still holds
    // some: the worker ends with the program's main(), closing the connection and then
    // freeing that state. The child ends every thread left only after OpenSSL's own
    // clean-up, so that under the sanitizer build the leak check finds what a thread still
    // held then (and the address check a connection closed after it).
    void endingLeavesNoOpenSslState_data()
    {
        QTest::addColumn<QString>("wait");
        QTest::newRow("the network falls silent in a statement") << u"silent"_s;
        QTest::newRow("a name's resolver says nothing") << u"lookup"_s;
    }
    void endingLeavesNoOpenSslState()
    {
        QFETCH(QString, wait);
        QProcess child;
        child.start(QStringLiteral(PGWORKER_CHILD_PATH),
                    {wait, QString::number(tlsServer->port()),
                     u"host=localhost port=%1 user=worker dbname=postgres passfile='%2' "
                     u"sslmode=verify-full sslrootcert='%3' sslcert=none"_s.arg(
                         u"%1"_s, passwordFile(), tlsServer->caFile())});
        QVERIFY(child.waitForFinished(3 * test::PatienceMs));
        const QByteArray said = child.readAllStandardError();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 qPrintable(QString::number(child.exitCode()) + u' ' + QString::fromUtf8(said)));
    }

    // A name is looked up before libpq is given the parameters, and libpq then goes by its
    // addresses in the same order; but the name stays what the server's certificate is
    // checked against and what the password file is read for, and a name without an address
    // is told in libpq's words, the next server tried.
    void aNameStaysWhatTlsAndPasswordsGoBy_data()
    {
        // %1 the TLS server's port, %2 the password file, %3 an authority's certificate
        QTest::addColumn<QString>("connection");
        QTest::addColumn<bool>("rightAuthority");
        QTest::addColumn<QByteArray>("host"); // PGHOST, when set
        QTest::addColumn<QString>("error");   // empty: connected; else how the message begins
        const QString rest = u" port=%1 user=worker dbname=postgres passfile='%2' "
                             u"sslmode=verify-full sslrootcert='%3' sslcert=none"_s;
        QTest::newRow("by name") << u"host=localhost"_s + rest << true << QByteArray() << QString();
        QTest::newRow("by name, from PGHOST")
            << rest << true << QByteArray("localhost") << QString();
        QTest::newRow("by name, another authority's certificate")
            << u"host=localhost"_s + rest << false << QByteArray()
            << u"connection to server at \"localhost\""_s;
        QTest::newRow("a name without an address")
            << u"host=missing.quorvel.test"_s + rest << true << QByteArray()
            << u"could not translate host name \"missing.quorvel.test\" to address: "_s;
        QTest::newRow("a name without an address, then one with")
            << u"host=missing.quorvel.test,localhost"_s + rest << true << QByteArray() << QString();
    }
    void aNameStaysWhatTlsAndPasswordsGoBy()
    {
        QFETCH(QString, connection);
        QFETCH(bool, rightAuthority);
        QFETCH(QByteArray, host);
        QFETCH(QString, error);
        test::ScopedEnvironment environment;
        if (!host.isEmpty())
            environment.set("PGHOST", host);
        PgConnection pg;
        const bool connected =
            pg.connect(connection.arg(tlsServer->port())
                           .arg(passwordFile(),
                                rightAuthority ? tlsServer->caFile() : tlsServer->wrongCaFile())
                           .toUtf8(),
                       Patience);
        if (!error.isEmpty()) {
            QVERIFY(!connected);
            QVERIFY2(pg.error().startsWith(error), qPrintable(pg.error()));
            if (!rightAuthority)
                QVERIFY2(pg.error().contains(u"certificate verify failed"_s),
                         qPrintable(pg.error()));
            return;
        }
        QVERIFY2(connected, qPrintable(pg.error()));
        const PgResult ssl =
            pg.exec("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()", Patience);
        QVERIFY2(ssl.ok(), qPrintable(pg.error()));
        QCOMPARE(ssl.text(0, 0), u"t"_s);
    }
};

QTEST_GUILESS_MAIN(TestPgWorker)
#include "tst_pgworker.moc"
