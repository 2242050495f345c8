#pragma once

#include <QByteArray>
#include <QList>
#include <utility>

namespace quorvel {

// What a connection to a PostgreSQL server is made with: libpq's keywords and their values,
// handed to libpq one by one, so that no value can spill into another as pieces of a
// connection string can; and whether a connection over the network must be enciphered.
struct PgConnectParameters
{
    QList<std::pair<QByteArray, QByteArray>> keywords;
    // A connection that libpq makes over TCP without TLS is closed at once and the attempt
    // fails: libpq's own rule for TLS (sslmode) must have been set to demand it.
    bool tlsRequired = false;

    // The value given for `keyword`, empty when none is.
    [[nodiscard]] QByteArray value(const QByteArray& keyword) const
    {
        for (const auto& [given, value] : keywords) {
            if (given == keyword)
                return value;
        }
        return {};
    }
};

} // namespace quorvel
