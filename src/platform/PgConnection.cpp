/*
 * Drives libpq asynchronously, so that every wait on the socket goes through poll() in slices of
 * at most 100 ms and checks the interruption callback between slices. connect first resolves the
 * hosts through PgHostLookup. It then starts libpq's nonblocking handshake and steps PQconnectPoll
 * until it ends. Last, it may refuse a connection that is neither on a Unix socket nor under TLS,
 * and it puts the connection in nonblocking mode. exec sends a statement, and finish flushes it
 * and collects every result, keeping the first failure. Waits that fail and connections that are
 * lost go through fail, which records the message and drops the connection.
 */
#include "PgConnection.h"

#include "platform/PgConnectionOptions.h"
#include "platform/PgHostLookup.h"

#include <algorithm>
#include <cerrno>
#include <libpq-fe.h>
#include <poll.h>
#include <sys/socket.h>
#include <vector>

namespace quorvel {

namespace {

using Clock = std::chrono::steady_clock;

// How often a wait looks at whether it was interrupted.
constexpr std::chrono::milliseconds Slice(100);

// A wait cut short because the thread was asked to end.
QString interruption()
{
    return QStringLiteral("程序正在退出，连接已中止。");
}

// Turns a possibly null libpq message into text without its surrounding whitespace.
QString trimmedMessage(const char* message)
{
    return QString::fromUtf8(message ? message : "").trimmed();
}

} // namespace

// Takes ownership; Clear frees the result with PQclear.
PgResult::PgResult(pg_result* result) : result_(result) {}

void PgResult::Clear::operator()(pg_result* result) const
{
    PQclear(result);
}

// A missing result is never ok, and statuses other than a finished command or rows, such as an
// empty query, count as failure.
bool PgResult::ok() const
{
    if (!result_)
        return false;
    const ExecStatusType status = PQresultStatus(result_.get());
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

int PgResult::rows() const
{
    return result_ ? PQntuples(result_.get()) : 0;
}

int PgResult::columns() const
{
    return result_ ? PQnfields(result_.get()) : 0;
}

// Without a result, every cell reads as null.
bool PgResult::isNull(int row, int column) const
{
    return !result_ || PQgetisnull(result_.get(), row, column) != 0;
}

QString PgResult::text(int row, int column) const
{
    if (!result_)
        return {};
    return QString::fromUtf8(PQgetvalue(result_.get(), row, column),
                             PQgetlength(result_.get(), row, column));
}

QByteArray PgResult::bytes(int row, int column) const
{
    if (!result_)
        return {};
    return {PQgetvalue(result_.get(), row, column), PQgetlength(result_.get(), row, column)};
}

// PQresultErrorField gives null when the server sent no such field; that becomes empty.
QByteArray PgResult::sqlState() const
{
    if (!result_)
        return {};
    const char* state = PQresultErrorField(result_.get(), PG_DIAG_SQLSTATE);
    return state ? QByteArray(state) : QByteArray();
}

QString PgResult::error() const
{
    return result_ ? trimmedMessage(PQresultErrorMessage(result_.get())) : QString();
}

void PgConnection::Finish::operator()(pg_conn* connection) const
{
    PQfinish(connection);
}

PgConnection::~PgConnection() = default;
// A move hands over the libpq connection; the object moved from holds none and is no longer open.
PgConnection::PgConnection(PgConnection&&) noexcept = default;
PgConnection& PgConnection::operator=(PgConnection&&) noexcept = default;

// A connection that is still in its handshake, or broken, is not open.
bool PgConnection::isOpen() const
{
    return connection_ && PQstatus(connection_.get()) == CONNECTION_OK;
}

void PgConnection::close()
{
    connection_.reset();
}

// Callers build the message from PQerrorMessage before calling, so the text is copied before reset
// frees the connection that holds it.
void PgConnection::fail(const QString& error)
{
    error_ = error;
    connection_.reset();
}

bool PgConnection::waitFor(Wait what, Clock::time_point deadline, const Interrupted& interrupted)
{
    // PQsocket gives -1 when libpq has no socket.
    const int socket = PQsocket(connection_.get());
    if (socket < 0) {
        fail(trimmedMessage(PQerrorMessage(connection_.get())));
        return false;
    }
    for (;;) {
        if (interrupted && interrupted()) {
            fail(interruption());
            return false;
        }
        // With 250 ms left, the polls last 100, 100 and 50 ms, and the deadline and the
        // interruption are checked before each.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            fail(QStringLiteral("服务器在规定时间内没有回应。"));
            return false;
        }
        pollfd descriptor{socket, static_cast<short>(what == Wait::Readable ? POLLIN : POLLOUT), 0};
        const int ready = ::poll(&descriptor, 1, static_cast<int>(std::min(left, Slice).count()));
        // A ready socket includes error and hang-up events; libpq's next call reports those.
        if (ready > 0)
            return true;
        // A signal only restarts the slice; a slice that timed out loops back to the checks.
        if (ready < 0 && errno != EINTR) {
            fail(QStringLiteral("等待服务器时出错。"));
            return false;
        }
    }
}

// parameters({}) adds no defaults and leaves tlsRequired false.
bool PgConnection::connect(const QByteArray& conninfo, std::chrono::milliseconds patience,
                           const Interrupted& interrupted)
{
    const PgConnectionOptions options = PgConnectionOptions::parse(conninfo);
    // A string that libpq cannot parse leaves no connection and no SQL state.
    if (!options.valid()) {
        error_ = options.error();
        sqlState_.clear();
        connection_.reset();
        return false;
    }
    return connect(options.parameters({}), patience, interrupted);
}

bool PgConnection::connect(const PgConnectParameters& parameters,
                           std::chrono::milliseconds patience, const Interrupted& interrupted)
{
    error_.clear();
    sqlState_.clear();
    // One deadline covers the lookup and the whole handshake.
    const Clock::time_point deadline = Clock::now() + patience;
    connection_.reset();
    // libpq would look the names up itself, inside PQconnectStartParams, where nothing can
    // cut the lookup short.
    const PgHostLookup::Result found = PgHostLookup::resolve(parameters, deadline, interrupted);
    switch (found.outcome) {
    case PgHostLookup::Outcome::Found:
        break;
    case PgHostLookup::Outcome::NoneFound:
        error_ = found.failures;
        return false;
    case PgHostLookup::Outcome::TimedOut:
        error_ = QStringLiteral("在规定时间内查不到服务器的地址。");
        return false;
    case PgHostLookup::Outcome::Interrupted:
        error_ = interruption();
        return false;
    }
    // The arrays point into found's byte arrays, which outlive the call; libpq wants both arrays
    // ended by null.
    std::vector<const char*> keywords;
    std::vector<const char*> values;
    for (const auto& [keyword, value] : found.parameters.keywords) {
        keywords.push_back(keyword.constData());
        values.push_back(value.constData());
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    // A database name is a name, never a connection string of its own (expand_dbname 0).
    connection_.reset(PQconnectStartParams(keywords.data(), values.data(), 0));
    // libpq gives null here only when it cannot allocate.
    if (!connection_) {
        error_ = QStringLiteral("内存不足，不能连接。");
        return false;
    }
    // Some failures show before any polling, so they are caught here; the message goes through
    // found.told.
    if (PQstatus(connection_.get()) == CONNECTION_BAD) {
        fail(found.told(trimmedMessage(PQerrorMessage(connection_.get()))));
        return false;
    }
    // The server's notices ("already exists, skipping") are not for the operator, and
    // libpq would print them on the program's standard error.
    PQsetNoticeProcessor(
        connection_.get(), [](void*, const char*) {}, nullptr);
    // libpq's rule: polling starts as if the last call had asked to wait for writing.
    PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
    for (;;) {
        if (polling == PGRES_POLLING_OK)
            break;
        if (polling == PGRES_POLLING_FAILED) {
            fail(found.told(trimmedMessage(PQerrorMessage(connection_.get()))));
            return false;
        }
        // Waits for whatever PQconnectPoll last asked for.
        if (!waitFor(polling == PGRES_POLLING_READING ? Wait::Readable : Wait::Writable, deadline,
                     interrupted))
            return false;
        polling = PQconnectPoll(connection_.get());
    }
    // Checked only after the handshake, when both the socket and the TLS state are known.
    if (parameters.tlsRequired && refusedWithoutTls())
        return false;
    // The answers are awaited with poll(); libpq itself must never block the thread.
    if (PQsetnonblocking(connection_.get(), 1) != 0) {
        fail(trimmedMessage(PQerrorMessage(connection_.get())));
        return false;
    }
    return true;
}

// If getsockname fails, the socket counts as not local, so the connection is refused unless TLS is
// in use.
bool PgConnection::refusedWithoutTls()
{
    // What the socket is tells it, not the host's name: a host address given beside a
    // folder makes the connection one over TCP.
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    const bool local = ::getsockname(PQsocket(connection_.get()),
                                     reinterpret_cast<sockaddr*>(&address), &size) == 0 &&
                       address.ss_family == AF_UNIX;
    if (local || PQsslInUse(connection_.get()) == 1)
        return false;
    fail(
        QStringLiteral("与服务器的连接没有加密（TLS），已断开。确需不加密的连接时，请在连接字符串里"
                       "写明 sslmode。"));
    return true;
}

PgResult PgConnection::exec(const QByteArray& sql, std::chrono::milliseconds patience,
                            const Interrupted& interrupted)
{
    error_.clear();
    sqlState_.clear();
    if (!isOpen()) {
        error_ = QStringLiteral("没有连接到服务器。");
        return {};
    }
    // PQsendQuery accepts several statements in one text.
    const bool sent = PQsendQuery(connection_.get(), sql.constData()) == 1;
    return finish(sent, Clock::now() + patience, interrupted);
}

PgResult PgConnection::exec(const QByteArray& sql,
                            const QList<std::optional<QByteArray>>& parameters,
                            std::chrono::milliseconds patience, const Interrupted& interrupted)
{
    error_.clear();
    sqlState_.clear();
    if (!isOpen()) {
        error_ = QStringLiteral("没有连接到服务器。");
        return {};
    }
    // Each pointer refers to a parameter's own bytes; a null pointer sends SQL NULL.
    std::vector<const char*> values;
    values.reserve(static_cast<size_t>(parameters.size()));
    for (const std::optional<QByteArray>& parameter : parameters)
        values.push_back(parameter ? parameter->constData() : nullptr);
    // No types and no formats are given, so the server infers the types and every value and every
    // result is text.
    const bool sent =
        PQsendQueryParams(connection_.get(), sql.constData(), static_cast<int>(values.size()),
                          nullptr, values.data(), nullptr, nullptr, 0) == 1;
    return finish(sent, Clock::now() + patience, interrupted);
}

PgResult PgConnection::finish(bool sent, Clock::time_point deadline, const Interrupted& interrupted)
{
    pg_conn* connection = connection_.get();
    // A send that failed closes the connection too.
    if (!sent) {
        fail(trimmedMessage(PQerrorMessage(connection)));
        return {};
    }
    // The statement may not all be on its way yet: a large batch fills the socket's buffer.
    for (;;) {
        // PQflush gives 0 when everything is sent, 1 when something is left and -1 on error.
        const int flushed = PQflush(connection);
        if (flushed == 0)
            break;
        if (flushed < 0) {
            fail(trimmedMessage(PQerrorMessage(connection)));
            return {};
        }
        // Input is read while output waits, so that a server which answers before the statement is
        // all sent cannot stall both sides.
        if (!waitFor(Wait::Writable, deadline, interrupted))
            return {};
        if (PQconsumeInput(connection) == 0) {
            fail(trimmedMessage(PQerrorMessage(connection)));
            return {};
        }
    }
    // Every result is read; the last one tells how the text ended (the first failure ends
    // a text of several statements).
    PgResult last;
    bool failed = false;
    for (;;) {
        // While PQisBusy is nonzero, PQgetResult would block, so the thread waits on poll()
        // instead.
        while (PQisBusy(connection) != 0) {
            if (!waitFor(Wait::Readable, deadline, interrupted))
                return {};
            if (PQconsumeInput(connection) == 0) {
                fail(trimmedMessage(PQerrorMessage(connection)));
                return {};
            }
        }
        // Null means that the statement text has no more results.
        pg_result* next = PQgetResult(connection);
        if (next == nullptr)
            break;
        PgResult result(next);
        // Results after a failure are still fetched and freed, which leaves the connection idle
        // for the next statement.
        if (failed)
            continue; // the first failure is the one to tell
        failed = !result.ok();
        last = std::move(result);
    }
    // A connection lost on the way prefers the result's message to libpq's and still returns that
    // result.
    if (PQstatus(connection) != CONNECTION_OK) {
        const QString why =
            last.error().isEmpty() ? trimmedMessage(PQerrorMessage(connection)) : last.error();
        sqlState_ = last.sqlState();
        fail(why);
        return last;
    }
    // A failed statement leaves the connection open; in a text of three statements where the
    // second fails, last holds that failure.
    if (!last.ok()) {
        error_ = last.error();
        sqlState_ = last.sqlState();
    }
    return last;
}

} // namespace quorvel
