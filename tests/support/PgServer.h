#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <optional>

namespace quorvel::test {

// A PostgreSQL 15 server of a test's own: a fresh cluster in a folder under /tmp, listening
// on 127.0.0.1 at a free port and on a Unix socket in that folder, run as the user
// "postgres" when the test runs as root. It is stopped and its folder removed when the
// object goes, and also when the test process dies without running destructors (an abort,
// SIGKILL, a timeout of ctest): a detached watchdog waits for the test process to end.
//
// Who may connect how (pg_hba.conf):
//   - over the socket, the superuser "postgres" without a password, every other role with
//     its password (scram-sha-256);
//   - over TCP from 127.0.0.1, every role with its password (scram-sha-256); with TLS on,
//     only through TLS, so a client that does not ask for TLS is turned away.
// PostgreSQL 15 lets only a database's owner create tables in its schema "public": give a
// test's role its own database with createDatabase(name, role).
//
// Used from the test's thread (it owns the server's process); clients may be anywhere.
class PgServer
{
public:
    struct Options
    {
        // A test CA, a server certificate it signed for "localhost" and 127.0.0.1, and a
        // second CA that signed nothing of this server; ssl = on.
        bool tls = false;
    };

    PgServer() : PgServer(Options{}) {}
    explicit PgServer(Options options);
    ~PgServer();
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

    // Whether the server's postmaster runs (it accepts connections once the constructor or
    // start() has returned true); error() tells what went wrong otherwise.
    [[nodiscard]] bool isRunning() const;
    // The last failure of making, starting or stopping the server, with the output of the
    // tool that failed or the end of the server's log.
    [[nodiscard]] QString error() const { return error_; }

    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] QString socketDirectory() const { return directory_; }
    // The folder holding the cluster ("data"), the socket, the log ("server.log") and the
    // TLS files ("tls").
    [[nodiscard]] QString directory() const { return directory_; }
    // PEM files: the CA that signed the server's certificate, and one that did not. Empty
    // without TLS.
    [[nodiscard]] QString caFile() const { return caFile_; }
    [[nodiscard]] QString wrongCaFile() const { return wrongCaFile_; }

    // libpq connection strings (keyword=value; a keyword given again later overrides, so a
    // test may append " connect_timeout=2" or " sslmode=require").
    // The superuser over the Unix socket, no password needed.
    [[nodiscard]] QByteArray superuserConnection(const QByteArray& dbname = "postgres") const;
    // A role over the Unix socket, with its password.
    [[nodiscard]] QByteArray socketConnection(const QByteArray& user, const QByteArray& password,
                                              const QByteArray& dbname = "postgres") const;
    // A role over TCP to 127.0.0.1 without TLS (sslmode=disable); `port` is the server's
    // unless given, e.g. a StallingProxy's.
    [[nodiscard]] QByteArray tcpConnection(const QByteArray& user, const QByteArray& password,
                                           const QByteArray& dbname = "postgres",
                                           int port = 0) const;
    // A role over TCP with TLS that checks the server's certificate and name
    // (sslmode=verify-full, host=localhost reached at 127.0.0.1), trusting `rootCertificate`
    // (caFile() unless given; wrongCaFile() to see the check fail).
    [[nodiscard]] QByteArray tlsConnection(const QByteArray& user, const QByteArray& password,
                                           const QByteArray& dbname = "postgres",
                                           const QString& rootCertificate = {}, int port = 0) const;

    // SQL run as the superuser over the socket, on a connection of its own; several
    // statements may be given (they run as one transaction unless they say otherwise).
    // False on failure, with lastError() telling why.
    [[nodiscard]] bool run(const QByteArray& sql, const QByteArray& dbname = "postgres");
    // The rows of the last statement as texts (a null QString for NULL).
    [[nodiscard]] std::optional<QList<QStringList>> query(const QByteArray& sql,
                                                          const QByteArray& dbname = "postgres");
    [[nodiscard]] QString lastError() const { return lastError_; }

    // A role that may log in with `password`; `extra` is appended to CREATE ROLE (e.g.
    // "CONNECTION LIMIT 2").
    [[nodiscard]] bool createRole(const QByteArray& name, const QByteArray& password,
                                  const QByteArray& extra = {});
    // A database owned by `owner`, who may then create tables in its schema "public".
    [[nodiscard]] bool createDatabase(const QByteArray& name, const QByteArray& owner = "postgres");

    // The server crashes: SIGKILL to the postmaster and to every process it started, as
    // when the machine loses power; clients see their connections end without a word.
    // Returns when all of them are gone.
    [[nodiscard]] bool kill9();
    // A clean ("fast") shutdown: sessions are ended, the data checkpointed.
    [[nodiscard]] bool stop();
    // Starts the same cluster on the same port again, after stop() or kill9() (then
    // recovering from the write-ahead log), and returns once it accepts connections.
    [[nodiscard]] bool start();

private:
    [[nodiscard]] bool makeCluster();
    [[nodiscard]] bool makeCertificates();
    [[nodiscard]] bool writeSettings();
    [[nodiscard]] bool startOnFreePort();
    [[nodiscard]] bool launch();
    // Signals the postmaster and waits until it is gone.
    [[nodiscard]] bool shutDown(int signal);
    [[nodiscard]] bool startWatchdog();
    // Runs a tool of the server (or openssl) as the server's user, in the folder; false
    // with error() set when it fails.
    [[nodiscard]] bool runTool(const QString& program, const QStringList& arguments);
    void prepareAsServer(QProcess& process, const QString& program,
                         const QStringList& arguments) const;
    [[nodiscard]] QStringList asServer() const;
    [[nodiscard]] bool writeServerFile(const QString& path, const QByteArray& bytes);

    bool asRoot_ = false;
    unsigned serverUid_ = 0;
    unsigned serverGid_ = 0;
    QString directory_;
    QString dataDirectory_;
    QString caFile_;
    QString wrongCaFile_;
    int port_ = 0;
    bool tls_ = false;
    QProcess postmaster_;
    QString error_;
    QString lastError_;
};

} // namespace quorvel::test
