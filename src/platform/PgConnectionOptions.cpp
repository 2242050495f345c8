#include "PgConnectionOptions.h"

#include <QDir>
#include <QFile>
#include <QUrl>
#include <libpq-fe.h>
#include <memory>

namespace quorvel {

namespace {

struct FreeOptions
{
    void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};
struct FreeMessage
{
    void operator()(char* message) const { PQfreemem(message); }
};

// A value as a keyword=value string holds it: in single quotes, with \ and ' escaped.
QByteArray quotedValue(const QByteArray& value)
{
    QByteArray escaped = value;
    escaped.replace('\\', "\\\\").replace('\'', "\\'");
    return '\'' + escaped + '\'';
}

// The value of `keyword` in section [service] of a service file, empty when none.
QByteArray valueInServiceFile(const QString& path, const QByteArray& service,
                              const QByteArray& keyword)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    bool inService = false;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.startsWith('[') && line.endsWith(']')) {
            inService = line.mid(1, line.size() - 2) == service;
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (inService && equals > 0 && line.left(equals).trimmed() == keyword)
            return line.mid(equals + 1).trimmed();
    }
    return {};
}

} // namespace

PgConnectionOptions PgConnectionOptions::parse(const QByteArray& text)
{
    PgConnectionOptions options;
    options.text_ = text;
    options.uri_ = text.startsWith("postgresql://") || text.startsWith("postgres://");
    char* message = nullptr;
    const std::unique_ptr<PQconninfoOption, FreeOptions> parsed(
        PQconninfoParse(text.constData(), &message));
    const std::unique_ptr<char, FreeMessage> owned(message);
    if (!parsed) {
        options.error_ =
            message ? QString::fromUtf8(message).trimmed() : QStringLiteral("内存不足。");
        return options;
    }
    for (const PQconninfoOption* option = parsed.get(); option->keyword; ++option) {
        if (option->val && *option->val)
            options.values_.insert(option->keyword, option->val);
    }
    return options;
}

bool PgConnectionOptions::has(const QByteArray& keyword) const
{
    return values_.contains(keyword);
}

QByteArray PgConnectionOptions::value(const QByteArray& keyword) const
{
    return values_.value(keyword);
}

QByteArray PgConnectionOptions::serviceValue(const QByteArray& keyword) const
{
    const QByteArray service = value("service");
    if (service.isEmpty())
        return {};
    const QString userFile = qEnvironmentVariableIsSet("PGSERVICEFILE")
                                 ? qEnvironmentVariable("PGSERVICEFILE")
                                 : QDir::homePath() + QStringLiteral("/.pg_service.conf");
    if (QByteArray found = valueInServiceFile(userFile, service, keyword); !found.isEmpty())
        return found;
    const QString systemFolder = qEnvironmentVariableIsSet("PGSYSCONFDIR")
                                     ? qEnvironmentVariable("PGSYSCONFDIR")
                                     : QStringLiteral("/etc/postgresql-common");
    return valueInServiceFile(systemFolder + QStringLiteral("/pg_service.conf"), service, keyword);
}

bool PgConnectionOptions::usesUnixSocket() const
{
    if (has("hostaddr"))
        return false;
    QByteArray hosts = value("host");
    if (hosts.isEmpty())
        hosts = serviceValue("host");
    if (hosts.isEmpty())
        return true;
    for (const QByteArray& host : hosts.split(',')) {
        if (!host.startsWith('/') && !host.startsWith('@'))
            return false;
    }
    return true;
}

bool PgConnectionOptions::choosesSslMode() const
{
    return has("sslmode") || !serviceValue("sslmode").isEmpty();
}

QByteArray
PgConnectionOptions::withDefaults(const QList<std::pair<QByteArray, QByteArray>>& defaults) const
{
    QByteArray result = text_;
    bool firstParameter = uri_ && !text_.contains('?');
    for (const auto& [keyword, value] : defaults) {
        if (has(keyword))
            continue;
        if (uri_) {
            result += (firstParameter ? '?' : '&') + keyword + '=' +
                      QUrl::toPercentEncoding(QString::fromUtf8(value));
            firstParameter = false;
        } else {
            result += ' ' + keyword + '=' + quotedValue(value);
        }
    }
    return result;
}

} // namespace quorvel
