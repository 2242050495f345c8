#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

namespace quorvel {

// A libpq connection string taken apart by libpq's own parser, keyword=value or URI, with
// what a connection service it names would add.
class PgConnectionOptions
{
public:
    [[nodiscard]] static PgConnectionOptions parse(const QByteArray& text);

    [[nodiscard]] bool valid() const { return error_.isEmpty(); }
    // libpq's words for what is wrong with the text.
    [[nodiscard]] const QString& error() const { return error_; }
    [[nodiscard]] bool isUri() const { return uri_; }
    // Whether the text itself sets the keyword (a non-empty value).
    [[nodiscard]] bool has(const QByteArray& keyword) const;
    [[nodiscard]] QByteArray value(const QByteArray& keyword) const;

    // Whether every server it names is reached through a Unix socket: a host that is a
    // folder, or none at all (libpq's default on this system).
    [[nodiscard]] bool usesUnixSocket() const;
    // Whether the text or its connection service sets "sslmode".
    [[nodiscard]] bool choosesSslMode() const;

    // The text with the keywords it does not set yet added, in its own form.
    [[nodiscard]] QByteArray
    withDefaults(const QList<std::pair<QByteArray, QByteArray>>& defaults) const;

private:
    // A keyword's value from the service file entry the text names, as libpq would read it:
    // the user's file first, then the system's.
    [[nodiscard]] QByteArray serviceValue(const QByteArray& keyword) const;

    QByteArray text_;
    QHash<QByteArray, QByteArray> values_;
    QString error_;
    bool uri_ = false;
};

} // namespace quorvel
