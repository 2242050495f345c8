/*
 * Reads libpq connection settings the way libpq would, so that callers can tell which values a
 * connection will end up with. parse takes a connection string apart with PQconninfoParse, and
 * `of` builds the same list from given pairs; both keep only nonempty values. A keyword's
 * effective value comes from the list first. Failing that, it comes from the service-file entry
 * named by the service keyword or PGSERVICE, and then from the environment variable that libpq's
 * defaults name for it. parameters hands the list on, adding defaults only for keywords that are
 * not set.
 */
#include "PgConnectionOptions.h"

#include <QDir>
#include <QFile>
#include <libpq-fe.h>
#include <memory>
#include <optional>

namespace quorvel {

namespace {

// Frees libpq's option arrays with libpq's own routine.
struct FreeOptions
{
    void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};
struct FreeMessage
{
    void operator()(char* message) const { PQfreemem(message); }
};

// The keyword's value in the entry [service] of a service file, read as libpq reads it:
// blank lines and comments skipped, the entry ending at the next one. Nothing when the file
// has no such entry; empty when the entry does not set the keyword.
std::optional<QByteArray> valueInServiceFile(const QString& path, const QByteArray& service,
                                             const QByteArray& keyword)
{
    // A file that cannot be read gives nothing, so the search moves on to the next file.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool inService = false;
    std::optional<QByteArray> found;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            // The next header after the matching entry ends the search.
            if (inService)
                break;
            // For the service "main", "[main]" matches and "[main2]" does not, because the
            // character right after the name must be ']'.
            inService = line.mid(1).startsWith(service) && line.mid(1 + service.size(), 1) == "]";
            if (inService)
                found = QByteArray();
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        // Lines beginning with '=' are skipped, and only the first nonempty setting of the keyword
        // in the entry counts.
        if (inService && equals > 0 && line.left(equals) == keyword && found->isEmpty())
            found = line.mid(equals + 1);
    }
    return found;
}

// The environment variable libpq reads for the keyword, empty when it reads none.
QByteArray environmentVariableOf(const QByteArray& keyword)
{
    // PQconndefaults ends its array with a null keyword, and the deleter frees it on every return.
    const std::unique_ptr<PQconninfoOption, FreeOptions> defaults(PQconndefaults());
    if (!defaults)
        return {};
    for (const PQconninfoOption* option = defaults.get(); option->keyword; ++option) {
        if (keyword == option->keyword)
            return option->envvar ? QByteArray(option->envvar) : QByteArray();
    }
    return {};
}

} // namespace

PgConnectionOptions PgConnectionOptions::parse(const QByteArray& text)
{
    PgConnectionOptions options;
    char* message = nullptr;
    const std::unique_ptr<PQconninfoOption, FreeOptions> parsed(
        PQconninfoParse(text.constData(), &message));
    // libpq may allocate the message; owning it frees it on every return, after it has been
    // copied.
    const std::unique_ptr<char, FreeMessage> owned(message);
    if (!parsed) {
        // A failed parse without a message means libpq could not allocate.
        options.error_ =
            message ? QString::fromUtf8(message).trimmed() : QStringLiteral("内存不足。");
        return options;
    }
    for (const PQconninfoOption* option = parsed.get(); option->keyword; ++option) {
        // Absent or empty values are dropped, so has() means that a value is set.
        if (option->val && *option->val)
            options.keywords_.emplaceBack(option->keyword, option->val);
    }
    return options;
}

PgConnectionOptions PgConnectionOptions::of(const PgConnectParameters& parameters)
{
    PgConnectionOptions options;
    // As libpq takes them: an empty value sets nothing, and a keyword given again wins.
    for (const auto& pair : parameters.keywords) {
        if (pair.second.isEmpty())
            continue;
        // The pairs ("host", "a") and then ("host", "b") leave only ("host", "b"), at the end of
        // the list.
        options.keywords_.removeIf([&](const auto& given) { return given.first == pair.first; });
        options.keywords_.emplaceBack(pair.first, pair.second);
    }
    return options;
}

bool PgConnectionOptions::has(const QByteArray& keyword) const
{
    return !value(keyword).isEmpty();
}

QByteArray PgConnectionOptions::value(const QByteArray& keyword) const
{
    for (const auto& [given, value] : keywords_) {
        if (given == keyword)
            return value;
    }
    return {};
}

QByteArray PgConnectionOptions::serviceValue(const QByteArray& keyword) const
{
    // The service comes from the list first, then from PGSERVICE.
    QByteArray service = value("service");
    if (service.isEmpty())
        service = qgetenv("PGSERVICE");
    if (service.isEmpty())
        return {};
    const QString userFile = qEnvironmentVariableIsSet("PGSERVICEFILE")
                                 ? qEnvironmentVariable("PGSERVICEFILE")
                                 : QDir::homePath() + QStringLiteral("/.pg_service.conf");
    // An entry in the user's file hides the system's entry of the same name whole.
    if (std::optional<QByteArray> found = valueInServiceFile(userFile, service, keyword))
        return *found;
    // Without PGSYSCONFDIR, the system file is looked for in a fixed folder.
    const QString systemFolder = qEnvironmentVariableIsSet("PGSYSCONFDIR")
                                     ? qEnvironmentVariable("PGSYSCONFDIR")
                                     : QStringLiteral("/etc/postgresql-common");
    return valueInServiceFile(systemFolder + QStringLiteral("/pg_service.conf"), service, keyword)
        .value_or(QByteArray());
}

QByteArray PgConnectionOptions::effectiveValue(const QByteArray& keyword) const
{
    // The order is given value, then service entry, then environment variable; the first nonempty
    // one wins.
    if (QByteArray given = value(keyword); !given.isEmpty())
        return given;
    if (QByteArray inService = serviceValue(keyword); !inService.isEmpty())
        return inService;
    // A keyword without an environment variable gives empty.
    const QByteArray variable = environmentVariableOf(keyword);
    return variable.isEmpty() ? QByteArray() : qgetenv(variable.constData());
}

bool PgConnectionOptions::usesUnixSocket() const
{
    // A host address always makes the connection one over TCP.
    if (!effectiveValue("hostaddr").isEmpty())
        return false;
    // Names that begin with '/' or '@' count as sockets, so "/run/pg,server" gives false; an unset
    // host splits into one empty name, which gives true.
    for (const QByteArray& host : effectiveValue("host").split(',')) {
        // An empty host in the list is libpq's default: its socket folder.
        if (!host.isEmpty() && !host.startsWith('/') && !host.startsWith('@'))
            return false;
    }
    return true;
}

bool PgConnectionOptions::choosesSslMode() const
{
    // Only the list and the service entry count here, not an environment variable.
    return has("sslmode") || !serviceValue("sslmode").isEmpty();
}

PgConnectParameters
PgConnectionOptions::parameters(const QList<std::pair<QByteArray, QByteArray>>& defaults) const
{
    // tlsRequired stays false; callers set it.
    PgConnectParameters result;
    result.keywords = keywords_;
    for (const auto& [keyword, value] : defaults) {
        // A default with a key of "port" is added only when the list has no nonempty port.
        if (!has(keyword))
            result.keywords.emplaceBack(keyword, value);
    }
    return result;
}

} // namespace quorvel
