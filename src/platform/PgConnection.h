#pragma once

#include "platform/PgConnectParameters.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

struct pg_conn;
struct pg_result;

namespace quorvel {

// Owns one PostgreSQL result: the rows of a query, or why a statement failed.
class PgResult
{
public:
    PgResult() = default;
    explicit PgResult(pg_result* result);

    // Whether the statement succeeded (a command, or rows).
    [[nodiscard]] bool ok() const;
    [[nodiscard]] int rows() const;
    [[nodiscard]] int columns() const;
    [[nodiscard]] bool isNull(int row, int column) const;
    [[nodiscard]] QString text(int row, int column) const;
    [[nodiscard]] QByteArray bytes(int row, int column) const;
    // The five characters of the SQL state ("42501"), empty when the server sent none.
    [[nodiscard]] QByteArray sqlState() const;
    // The server's message, empty on success.
    [[nodiscard]] QString error() const;

private:
    struct Clear
    {
        void operator()(pg_result* result) const;
    };
    std::unique_ptr<pg_result, Clear> result_;
};

// Owns one connection to a PostgreSQL server. Every wait on the network, the lookup of the
// server's name among them, is bounded and checks `interrupted` several times a second: the
// connection lives on a worker's thread (PgWorker) that must end promptly when the program
// does, whatever the server, the network or the name's resolver is doing.
class PgConnection
{
public:
    using Interrupted = std::function<bool()>;

    PgConnection() = default;
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;
    PgConnection(PgConnection&&) noexcept;
    PgConnection& operator=(PgConnection&&) noexcept;

    // Connects with libpq's keywords and values as given, the servers' names looked up
    // first (PgHostLookup). False with error() when the server cannot be reached, refuses
    // the login or does not answer within `patience`, and when TLS is required and the
    // connection runs over TCP without it.
    [[nodiscard]] bool connect(const PgConnectParameters& parameters,
                               std::chrono::milliseconds patience,
                               const Interrupted& interrupted = {});
    // The same with a whole libpq connection string, taken apart by libpq and given as it
    // reads it; TLS as the string says.
    [[nodiscard]] bool connect(const QByteArray& conninfo, std::chrono::milliseconds patience,
                               const Interrupted& interrupted = {});
    [[nodiscard]] bool isOpen() const;
    void close();

    // Runs one statement with its parameters as text (a missing optional is NULL) and
    // waits at most `patience` for the whole answer. A wait cut short by the time or by
    // `interrupted`, or a connection lost, closes the connection: its state is unknown.
    [[nodiscard]] PgResult exec(const QByteArray& sql,
                                const QList<std::optional<QByteArray>>& parameters,
                                std::chrono::milliseconds patience,
                                const Interrupted& interrupted = {});
    // The same without parameters; the text may hold several statements.
    [[nodiscard]] PgResult exec(const QByteArray& sql, std::chrono::milliseconds patience,
                                const Interrupted& interrupted = {});

    // Why the last connect or exec failed: the server's or libpq's words, or ours for a wait
    // that ran out. Never holds a password: libpq's messages do not carry it.
    [[nodiscard]] const QString& error() const { return error_; }
    // The SQL state of the last failed statement, empty when it did not come from the server.
    [[nodiscard]] const QByteArray& sqlState() const { return sqlState_; }

private:
    struct Finish
    {
        void operator()(pg_conn* connection) const;
    };
    enum class Wait { Readable, Writable };
    // Waits until the socket is ready, the deadline passes or the wait is interrupted.
    [[nodiscard]] bool waitFor(Wait what, std::chrono::steady_clock::time_point deadline,
                               const Interrupted& interrupted);
    // Over TCP without TLS: closes the connection and says why.
    [[nodiscard]] bool refusedWithoutTls();
    [[nodiscard]] PgResult finish(bool sent, std::chrono::steady_clock::time_point deadline,
                                  const Interrupted& interrupted);
    void fail(const QString& error);

    std::unique_ptr<pg_conn, Finish> connection_;
    QString error_;
    QByteArray sqlState_;
};

} // namespace quorvel
