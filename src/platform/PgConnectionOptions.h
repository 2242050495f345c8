#pragma once

#include "platform/PgConnectParameters.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>

namespace quorvel {

// A libpq connection string taken apart by libpq's own parser, keyword=value or URI, with
// what libpq would take for the keywords it does not set: the entry of the connection
// service it names (or the environment's PGSERVICE names), then the environment.
class PgConnectionOptions
{
public:
    [[nodiscard]] static PgConnectionOptions parse(const QByteArray& text);
    // The keywords a connection is given, taken as a text that sets them would be.
    [[nodiscard]] static PgConnectionOptions of(const PgConnectParameters& parameters);

    [[nodiscard]] bool valid() const { return error_.isEmpty(); }
    // libpq's words for what is wrong with the text.
    [[nodiscard]] const QString& error() const { return error_; }
    // Whether the text itself sets the keyword (a non-empty value).
    [[nodiscard]] bool has(const QByteArray& keyword) const;
    [[nodiscard]] QByteArray value(const QByteArray& keyword) const;

    // The value libpq uses for the keyword: the text's, else the connection service's, else
    // the environment variable's (PGHOST for "host"); empty when none sets it.
    [[nodiscard]] QByteArray effectiveValue(const QByteArray& keyword) const;

    // Whether every server libpq would try is reached through a Unix socket: a host that is
    // a folder, or none at all (libpq's default on this system), and no host address.
    [[nodiscard]] bool usesUnixSocket() const;
    // Whether the text or its connection service sets "sslmode".
    [[nodiscard]] bool choosesSslMode() const;

    // The keywords the text sets, with their values as libpq read them, then each of
    // `defaults` that the text does not set. The text itself is never given to libpq again.
    [[nodiscard]] PgConnectParameters
    parameters(const QList<std::pair<QByteArray, QByteArray>>& defaults) const;

private:
    // The keyword's value in the connection service's entry, as libpq would read it: the
    // service the text names, else PGSERVICE's; in the user's file when it has the entry,
    // else in the system's.
    [[nodiscard]] QByteArray serviceValue(const QByteArray& keyword) const;

    // In libpq's order.
    QList<std::pair<QByteArray, QByteArray>> keywords_;
    QString error_;
};

} // namespace quorvel
