#pragma once

#include "PgServer.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace quorvel::test {

// A chain's head office as its administrator sets it up: a server of the test's own, the
// database "quorvel" with the roles docs/head-office.sql makes (the owner "quorvel_owner",
// the branches "东门店" and "西门店") and "nobody" without any right, each with a password
// kept in a password file as ~/.pgpass keeps it, and the program's tables made by the
// owner's first connection.
class ChainHeadOffice
{
public:
    // False with error() when any step failed.
    [[nodiscard]] bool setUp();
    [[nodiscard]] const QString& error() const { return error_; }

    [[nodiscard]] PgServer& server() { return *server_; }
    [[nodiscard]] const PgServer& server() const { return *server_; }
    // "连接" as a counter's settings hold it: over TCP, no password, the password file named,
    // and `tls` as given (no TLS unless told). `port` is the server's unless given.
    [[nodiscard]] QString connectionFor(const QByteArray& role, int port = 0,
                                        const QByteArray& tls = "sslmode=disable") const;
    [[nodiscard]] QString passwordFile() const;

private:
    [[nodiscard]] bool fail(const QString& why);

    QTemporaryDir secrets_;
    std::unique_ptr<PgServer> server_;
    QString error_;
};

} // namespace quorvel::test
