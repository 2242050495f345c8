#include "PgServer.h"

#include "Patience.h"
#include "platform/FileDescriptor.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTest>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <libpq-fe.h>
#include <memory>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace quorvel::test {

namespace {

// Debian's PostgreSQL 15 keeps its server programs out of PATH.
const QString BinDirectory = QStringLiteral("/usr/lib/postgresql/15/bin");
const QByteArray SuperUser = "postgres";
// The tools' own limits on a busy machine are far below this; it only ends a hang.
constexpr int ToolPatienceMs = 3 * PatienceMs;
constexpr int StartAttempts = 5;

struct ConnectionCloser
{
    void operator()(PGconn* connection) const { PQfinish(connection); }
};
using Connection = std::unique_ptr<PGconn, ConnectionCloser>;

struct ResultClearer
{
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultClearer>;

// libpq prints the server's notices on stderr; a test's output has no use for them.
void IgnoreNotice(void*, const char*) {}

// Run in a child between fork and exec: the descriptors it inherited beyond the standard
// three (a pipe of whoever started the test, say) are not passed on to a process that may
// outlive the test, where they would keep that pipe open. Marked rather than closed, since
// QProcess still reports a failed exec through one of them; a kernel older than 5.11 does
// not know the flag, and they then stay.
void CloseInheritedOnExec()
{
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
}

// Runs `sql` on a connection of its own; null with `error` set on failure.
Result Execute(const QByteArray& conninfo, const QByteArray& sql, QString& error)
{
    const Connection connection(PQconnectdb(conninfo.constData()));
    if (PQstatus(connection.get()) != CONNECTION_OK) {
        error = QString::fromUtf8(PQerrorMessage(connection.get())).trimmed();
        return nullptr;
    }
    PQsetNoticeProcessor(connection.get(), IgnoreNotice, nullptr);
    Result result(PQexec(connection.get(), sql.constData()));
    switch (PQresultStatus(result.get())) {
    case PGRES_COMMAND_OK:
    case PGRES_TUPLES_OK:
    case PGRES_EMPTY_QUERY:
        return result;
    default:
        error = QString::fromUtf8(result ? PQresultErrorMessage(result.get())
                                         : PQerrorMessage(connection.get()))
                    .trimmed();
        return nullptr;
    }
}

// A value quoted for a libpq connection string or for postgresql.conf, which both take
// backslash escapes inside single quotes: spaces and quotes stay inside the value.
QByteArray Quoted(const QByteArray& value)
{
    QByteArray quoted = value;
    quoted.replace('\\', "\\\\").replace('\'', "\\'");
    return '\'' + quoted + '\'';
}

QByteArray SqlIdentifier(const QByteArray& name)
{
    return '"' + QByteArray(name).replace('"', "\"\"") + '"';
}

QByteArray SqlLiteral(const QByteArray& text)
{
    return '\'' + QByteArray(text).replace('\'', "''") + '\'';
}

QByteArray Conninfo(const QByteArray& host, int port, const QByteArray& user,
                    const QByteArray& password, const QByteArray& dbname)
{
    QByteArray conninfo = "host=" + Quoted(host) + " port=" + QByteArray::number(port) +
                          " user=" + Quoted(user) + " dbname=" + Quoted(dbname);
    if (!password.isEmpty())
        conninfo += " password=" + Quoted(password);
    return conninfo;
}

// A TCP port of 127.0.0.1 that nobody listens on just now (0 when none could be had).
// Another process may take it before the server does; starting then tries another.
int FreePort()
{
    const FileDescriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (!socket.valid() ||
        ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

// The fields of /proc/<pid>/stat after the command's name, which may hold spaces and
// parentheses itself: the state, then the parent's pid.
QList<QByteArray> StatFields(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray stat = file.readAll();
    const qsizetype nameEnd = stat.lastIndexOf(')');
    return nameEnd < 0 ? QList<QByteArray>() : stat.mid(nameEnd + 2).split(' ');
}

QList<qint64> ChildrenOf(qint64 parent)
{
    QList<qint64> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        const QList<QByteArray> fields = StatFields(pid);
        if (fields.size() > 1 && fields.at(1).toLongLong() == parent)
            children.append(pid);
    }
    return children;
}

// Whether a process has ended. A zombie counts as ended: it holds nothing any more, and
// where the machine's first process does not reap orphans (many containers) it stays.
bool IsGone(qint64 pid)
{
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        return true;
    const QList<QByteArray> fields = StatFields(pid);
    return fields.isEmpty() || fields.first() == "Z" || fields.first() == "X";
}

QString FileTail(const QString& path, qint64 from)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const qint64 start = qMax(from, file.size() - 4000);
    file.seek(start);
    return QString::fromUtf8(file.readAll());
}

} // namespace

PgServer::PgServer(Options options) : tls_(options.tls)
{
    asRoot_ = ::geteuid() == 0;
    if (asRoot_) {
        // The server refuses to run as root.
        const passwd* user = ::getpwnam(SuperUser.constData());
        if (user == nullptr) {
            error_ = QStringLiteral("there is no user \"postgres\" to run the server as");
            return;
        }
        serverUid_ = user->pw_uid;
        serverGid_ = user->pw_gid;
    } else {
        serverUid_ = ::geteuid();
        serverGid_ = ::getegid();
    }
    // Under /tmp rather than TMPDIR: the user "postgres" must reach it, and a socket's path
    // must stay short (about 100 bytes).
    QByteArray pattern = "/tmp/quorvel-pg-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr ||
        ::chown(pattern.constData(), serverUid_, serverGid_) != 0) {
        error_ = QStringLiteral("cannot make a folder under /tmp: %1")
                     .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    directory_ = QFile::decodeName(pattern);
    dataDirectory_ = directory_ + QStringLiteral("/data");
    // Before anything runs that a crash could leave behind.
    if (!startWatchdog())
        return;
    std::ignore = makeCluster() && startOnFreePort();
}

PgServer::~PgServer()
{
    // Nothing of the server's data matters any more.
    if (!shutDown(SIGQUIT))
        std::ignore = kill9();
    if (!directory_.isEmpty())
        QDir(directory_).removeRecursively();
}

bool PgServer::isRunning() const
{
    return postmaster_.state() != QProcess::NotRunning && !IsGone(postmaster_.processId());
}

QByteArray PgServer::superuserConnection(const QByteArray& dbname) const
{
    return Conninfo(QFile::encodeName(directory_), port_, SuperUser, {}, dbname);
}

QByteArray PgServer::socketConnection(const QByteArray& user, const QByteArray& password,
                                      const QByteArray& dbname) const
{
    return Conninfo(QFile::encodeName(directory_), port_, user, password, dbname);
}

QByteArray PgServer::tcpConnection(const QByteArray& user, const QByteArray& password,
                                   const QByteArray& dbname, int port) const
{
    return Conninfo("127.0.0.1", port == 0 ? port_ : port, user, password, dbname) +
           " sslmode=disable";
}

QByteArray PgServer::tlsConnection(const QByteArray& user, const QByteArray& password,
                                   const QByteArray& dbname, const QString& rootCertificate,
                                   int port) const
{
    // The name checked against the certificate is host's; hostaddr only saves the lookup,
    // which would try ::1 first, where nobody listens.
    return Conninfo("localhost", port == 0 ? port_ : port, user, password, dbname) +
           " hostaddr=127.0.0.1 sslmode=verify-full sslrootcert=" +
           Quoted(QFile::encodeName(rootCertificate.isEmpty() ? caFile_ : rootCertificate)) +
           // No client certificate, whatever the test's HOME holds: libpq otherwise offers
           // ~/.postgresql/postgresql.crt, and fails when it may not look there.
           " sslcert=" + Quoted(QFile::encodeName(directory_ + QStringLiteral("/tls/none.crt")));
}

bool PgServer::run(const QByteArray& sql, const QByteArray& dbname)
{
    lastError_.clear();
    return Execute(superuserConnection(dbname), sql, lastError_) != nullptr;
}

std::optional<QList<QStringList>> PgServer::query(const QByteArray& sql, const QByteArray& dbname)
{
    lastError_.clear();
    const Result result = Execute(superuserConnection(dbname), sql, lastError_);
    if (result == nullptr)
        return std::nullopt;
    QList<QStringList> rows;
    for (int row = 0; row < PQntuples(result.get()); ++row) {
        QStringList texts;
        for (int column = 0; column < PQnfields(result.get()); ++column)
            texts.append(PQgetisnull(result.get(), row, column)
                             ? QString()
                             : QString::fromUtf8(PQgetvalue(result.get(), row, column)));
        rows.append(texts);
    }
    return rows;
}

bool PgServer::createRole(const QByteArray& name, const QByteArray& password,
                          const QByteArray& extra)
{
    return run("CREATE ROLE " + SqlIdentifier(name) + " LOGIN PASSWORD " + SqlLiteral(password) +
               ' ' + extra);
}

bool PgServer::createDatabase(const QByteArray& name, const QByteArray& owner)
{
    return run("CREATE DATABASE " + SqlIdentifier(name) + " OWNER " + SqlIdentifier(owner));
}

bool PgServer::kill9()
{
    if (!isRunning()) {
        error_ = QStringLiteral("the server is not running");
        return false;
    }
    const qint64 postmaster = postmaster_.processId();
    // Stopped first, so that it starts no process between the listing and the kill. The
    // children go before it: a backend that outlived it would tell its client why.
    ::kill(static_cast<pid_t>(postmaster), SIGSTOP);
    const QList<qint64> children = ChildrenOf(postmaster);
    for (const qint64 child : children)
        ::kill(static_cast<pid_t>(child), SIGKILL);
    ::kill(static_cast<pid_t>(postmaster), SIGKILL);
    // A new postmaster refuses to start while a process of the old one still holds the
    // shared memory.
    const QDeadlineTimer deadline(PatienceMs);
    bool gone = postmaster_.waitForFinished(PatienceMs);
    for (const qint64 child : children) {
        gone = QTest::qWaitFor([child] { return IsGone(child); },
                               static_cast<int>(deadline.remainingTime())) &&
               gone;
    }
    if (!gone)
        error_ = QStringLiteral("the server's processes outlived SIGKILL");
    return gone;
}

bool PgServer::stop()
{
    return shutDown(SIGINT);
}

bool PgServer::start()
{
    if (isRunning())
        return true;
    return launch();
}

bool PgServer::shutDown(int signal)
{
    if (!isRunning()) {
        // Reaps a postmaster that died by itself.
        postmaster_.waitForFinished(0);
        return true;
    }
    ::kill(static_cast<pid_t>(postmaster_.processId()), signal);
    if (postmaster_.waitForFinished(ToolPatienceMs))
        return true;
    error_ = QStringLiteral("the server did not shut down:\n") +
             FileTail(directory_ + QStringLiteral("/server.log"), 0);
    return false;
}

bool PgServer::makeCluster()
{
    // Without syncing the new cluster's files to disk: only the machine's crash could lose
    // them, and that ends the test too. The server itself keeps fsync on.
    if (!runTool(BinDirectory + QStringLiteral("/initdb"),
                 {QStringLiteral("--pgdata=") + dataDirectory_,
                  QStringLiteral("--username=") + QString::fromUtf8(SuperUser),
                  QStringLiteral("--encoding=UTF8"), QStringLiteral("--locale=C.UTF-8"),
                  QStringLiteral("--auth-local=trust"), QStringLiteral("--auth-host=scram-sha-256"),
                  QStringLiteral("--no-sync"), QStringLiteral("--no-instructions")}))
        return false;
    if (tls_ && !makeCertificates())
        return false;
    // The first line that matches a connection decides.
    QByteArray hba = "# Written by the tests' PgServer.\n"
                     "local all postgres trust\n"
                     "local all all scram-sha-256\n";
    if (tls_)
        hba += "hostssl all all 127.0.0.1/32 scram-sha-256\n"
               "hostnossl all all 127.0.0.1/32 reject\n";
    else
        hba += "host all all 127.0.0.1/32 scram-sha-256\n";
    QFile settings(dataDirectory_ + QStringLiteral("/postgresql.conf"));
    if (!settings.open(QIODevice::Append) || settings.write("\ninclude 'quorvel.conf'\n") < 0) {
        error_ = QStringLiteral("cannot extend postgresql.conf");
        return false;
    }
    return writeServerFile(dataDirectory_ + QStringLiteral("/pg_hba.conf"), hba);
}

bool PgServer::makeCertificates()
{
    const QString tls = directory_ + QStringLiteral("/tls");
    if (!QDir().mkdir(tls) ||
        ::chown(QFile::encodeName(tls).constData(), serverUid_, serverGid_) != 0) {
        error_ = QStringLiteral("cannot make %1").arg(tls);
        return false;
    }
    // Our own configuration, so that the extensions do not depend on the machine's.
    const QByteArray config = "[req]\n"
                              "distinguished_name = name\n"
                              "prompt = no\n"
                              "[name]\n"
                              "CN = unused\n"
                              "[ca]\n"
                              "basicConstraints = critical, CA:TRUE\n"
                              "keyUsage = critical, keyCertSign, cRLSign\n"
                              "subjectKeyIdentifier = hash\n"
                              "[server]\n"
                              "basicConstraints = critical, CA:FALSE\n"
                              "keyUsage = critical, digitalSignature\n"
                              "extendedKeyUsage = serverAuth\n"
                              "subjectAltName = DNS:localhost, IP:127.0.0.1\n"
                              "subjectKeyIdentifier = hash\n"
                              "authorityKeyIdentifier = keyid\n";
    const QString configFile = tls + QStringLiteral("/openssl.cnf");
    if (!writeServerFile(configFile, config))
        return false;
    // Elliptic-curve keys: made in milliseconds, where RSA keys take a good part of a second.
    const QStringList newKey = {QStringLiteral("-newkey"),
                                QStringLiteral("ec"),
                                QStringLiteral("-pkeyopt"),
                                QStringLiteral("ec_paramgen_curve:prime256v1"),
                                QStringLiteral("-noenc"),
                                QStringLiteral("-config"),
                                configFile};
    const auto makeCa = [&](const QString& name, const QString& commonName) {
        return runTool(QStringLiteral("openssl"),
                       QStringList{QStringLiteral("req"), QStringLiteral("-x509"),
                                   QStringLiteral("-extensions"), QStringLiteral("ca"),
                                   QStringLiteral("-days"), QStringLiteral("30"),
                                   QStringLiteral("-subj"), QStringLiteral("/CN=") + commonName,
                                   QStringLiteral("-keyout"), tls + u'/' + name + u".key",
                                   QStringLiteral("-out"), tls + u'/' + name + u".crt"} +
                           newKey);
    };
    const QString serverKey = tls + QStringLiteral("/server.key");
    if (!makeCa(QStringLiteral("ca"), QStringLiteral("Quorvel test CA")) ||
        !makeCa(QStringLiteral("wrong-ca"), QStringLiteral("Quorvel unrelated CA")) ||
        !runTool(QStringLiteral("openssl"),
                 QStringList{QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-subj"),
                             QStringLiteral("/CN=localhost"), QStringLiteral("-keyout"), serverKey,
                             QStringLiteral("-out"), tls + QStringLiteral("/server.csr")} +
                     newKey) ||
        !runTool(QStringLiteral("openssl"),
                 {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                  tls + QStringLiteral("/server.csr"), QStringLiteral("-CA"),
                  tls + QStringLiteral("/ca.crt"), QStringLiteral("-CAkey"),
                  tls + QStringLiteral("/ca.key"), QStringLiteral("-set_serial"),
                  QStringLiteral("2"), QStringLiteral("-days"), QStringLiteral("30"),
                  QStringLiteral("-extfile"), configFile, QStringLiteral("-extensions"),
                  QStringLiteral("server"), QStringLiteral("-out"),
                  tls + QStringLiteral("/server.crt")}))
        return false;
    // The server refuses a key that others may read.
    if (::chmod(QFile::encodeName(serverKey).constData(), 0600) != 0) {
        error_ = QStringLiteral("cannot protect %1").arg(serverKey);
        return false;
    }
    caFile_ = tls + QStringLiteral("/ca.crt");
    wrongCaFile_ = tls + QStringLiteral("/wrong-ca.crt");
    return true;
}

bool PgServer::writeSettings()
{
    // fsync and synchronous commit keep their defaults: tests kill the server and expect
    // what was committed to be there afterwards.
    QByteArray settings = "# Written by the tests' PgServer.\n"
                          "listen_addresses = '127.0.0.1'\n"
                          "shared_buffers = 32MB\n"
                          // A benchmark opens fifty connections and more.
                          "max_connections = 120\n"
                          // After a crash the server makes the cluster's files durable
                          // before recovering: one syncfs() does it as surely as an fsync()
                          // of each of its thousand files, which takes seconds on a busy disk.
                          "recovery_init_sync_method = syncfs\n";
    settings += "port = " + QByteArray::number(port_) + '\n';
    settings += "unix_socket_directories = " + Quoted(QFile::encodeName(directory_)) + '\n';
    if (tls_) {
        const QString files = directory_ + QStringLiteral("/tls/server.");
        settings += "ssl = on\n";
        settings += "ssl_cert_file = " + Quoted(QFile::encodeName(files + u"crt")) + '\n';
        settings += "ssl_key_file = " + Quoted(QFile::encodeName(files + u"key")) + '\n';
    }
    return writeServerFile(dataDirectory_ + QStringLiteral("/quorvel.conf"), settings);
}

bool PgServer::startOnFreePort()
{
    for (int attempt = 0; attempt < StartAttempts; ++attempt) {
        port_ = FreePort();
        if (port_ == 0) {
            error_ = QStringLiteral("no free TCP port on 127.0.0.1");
            return false;
        }
        if (!writeSettings())
            return false;
        if (launch())
            return true;
        // Somebody took the port between our look and the server's bind.
        if (!error_.contains(QStringLiteral("Address already in use")))
            return false;
    }
    return false;
}

bool PgServer::launch()
{
    const QString log = directory_ + QStringLiteral("/server.log");
    const qint64 logStart = QFileInfo(log).size();
    // The postmaster is our own child rather than pg_ctl's: when pg_ctl leaves it to a first
    // process that does not reap orphans, its pid stays taken as a zombie after a crash, and
    // the next start refuses, taking the zombie for a server still running.
    prepareAsServer(postmaster_, BinDirectory + QStringLiteral("/postgres"),
                    {QStringLiteral("-D"), dataDirectory_});
    postmaster_.setStandardInputFile(QProcess::nullDevice());
    postmaster_.setProcessChannelMode(QProcess::MergedChannels);
    postmaster_.setStandardOutputFile(log, QIODevice::Append);
    postmaster_.start();
    if (!postmaster_.waitForStarted(ToolPatienceMs)) {
        error_ = QStringLiteral("cannot run postgres: ") + postmaster_.errorString();
        return false;
    }
    const QByteArray ping = superuserConnection() + " connect_timeout=10";
    const QDeadlineTimer deadline(ToolPatienceMs);
    // Ready once it accepts connections, which waits for a recovery after a crash too.
    while (PQping(ping.constData()) != PQPING_OK) {
        // waitForFinished is the pause between the looks, and sees the server end.
        if (postmaster_.waitForFinished(20) || postmaster_.state() == QProcess::NotRunning) {
            error_ = QStringLiteral("the server ended while starting:\n") + FileTail(log, logStart);
            return false;
        }
        if (deadline.hasExpired()) {
            error_ = QStringLiteral("the server did not come up:\n") + FileTail(log, logStart);
            std::ignore = shutDown(SIGQUIT);
            return false;
        }
    }
    return true;
}

bool PgServer::startWatchdog()
{
    // Waits while the test process lives (a zombie waiting for ctest counts as dead) and the
    // folder is there; the destructor removes the folder, which ends the watch.
    static const char Script[] = R"(pid=$1 dir=$2
shift 2
alive() {
  stat=$(cat /proc/"$pid"/stat 2>/dev/null) || return 1
  case ${stat##*") "} in Z*|X*) return 1 ;; esac
}
while [ -d "$dir" ] && alive; do sleep 0.5; done
[ -d "$dir" ] || exit 0
"$@" -D "$dir/data" stop -m immediate -w
rm -rf "$dir"
)";
    // setsid -f forks and leaves at once: the watchdog, in a session of its own, is nobody's
    // child in the test's process tree, which ctest kills whole on a timeout.
    QProcess launcher;
    launcher.setProgram(QStringLiteral("setsid"));
    launcher.setArguments(QStringList{QStringLiteral("--fork"), QStringLiteral("/bin/sh"),
                                      QStringLiteral("-c"), QString::fromLatin1(Script),
                                      QStringLiteral("quorvel-pg-watchdog"),
                                      QString::number(::getpid()), directory_} +
                          asServer() + QStringList{BinDirectory + QStringLiteral("/pg_ctl")});
    // Not holding the test's output open: ctest waits for its end before it goes on.
    launcher.setStandardInputFile(QProcess::nullDevice());
    launcher.setStandardOutputFile(QProcess::nullDevice());
    launcher.setStandardErrorFile(QProcess::nullDevice());
    launcher.setChildProcessModifier(CloseInheritedOnExec);
    launcher.setWorkingDirectory(QStringLiteral("/"));
    launcher.start();
    if (!launcher.waitForFinished(ToolPatienceMs) ||
        launcher.exitStatus() != QProcess::NormalExit || launcher.exitCode() != 0) {
        error_ = QStringLiteral("cannot start the watchdog: ") + launcher.errorString();
        return false;
    }
    return true;
}

QStringList PgServer::asServer() const
{
    if (!asRoot_)
        return {};
    // setpriv becomes the program (runuser would stay as its parent).
    return {QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(serverUid_),
            QStringLiteral("--regid=%1").arg(serverGid_), QStringLiteral("--init-groups"),
            QStringLiteral("--")};
}

void PgServer::prepareAsServer(QProcess& process, const QString& program,
                               const QStringList& arguments) const
{
    QStringList command = asServer() + QStringList{program} + arguments;
    process.setProgram(command.takeFirst());
    process.setArguments(command);
    // The PG* variables of the test's environment (PGDATA, PGPORT, ...) are not for these.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QStringList names = environment.keys();
    for (const QString& name : names) {
        if (name.startsWith(QLatin1String("PG")))
            environment.remove(name);
    }
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(directory_);
    process.setChildProcessModifier(CloseInheritedOnExec);
}

bool PgServer::runTool(const QString& program, const QStringList& arguments)
{
    QProcess tool;
    prepareAsServer(tool, program, arguments);
    tool.setStandardInputFile(QProcess::nullDevice());
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start();
    const QString name = QFileInfo(program).fileName();
    if (!tool.waitForStarted(ToolPatienceMs)) {
        error_ = QStringLiteral("cannot run %1: %2").arg(name, tool.errorString());
        return false;
    }
    if (!tool.waitForFinished(ToolPatienceMs)) {
        error_ = name + QStringLiteral(" did not finish: ") + tool.errorString() + u'\n' +
                 QString::fromLocal8Bit(tool.readAll());
        return false;
    }
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        error_ = name + QStringLiteral(" failed (%1):\n").arg(tool.exitCode()) +
                 QString::fromLocal8Bit(tool.readAll());
        return false;
    }
    return true;
}

bool PgServer::writeServerFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                         file.write(bytes) == bytes.size() && file.flush() &&
                         ::fchown(file.handle(), serverUid_, serverGid_) == 0;
    if (!written)
        error_ = QStringLiteral("cannot write %1").arg(path);
    return written;
}

} // namespace quorvel::test
