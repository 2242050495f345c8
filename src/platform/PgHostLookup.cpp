#include "PgHostLookup.h"

#include "platform/PgConnectionOptions.h"

#include <QHash>
#include <QList>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>

namespace quorvel {

using namespace Qt::StringLiterals;

namespace {

// How often a wait looks at whether it was interrupted, as the connection's waits do.
constexpr std::chrono::milliseconds Slice(100);

// One name's lookup, shared by the thread that looks it up and the one that waits for it:
// whichever lets go last frees it.
struct Lookup
{
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    int error = 0; // getaddrinfo's
    QByteArrayList addresses;
};

struct FreeAddresses
{
    void operator()(addrinfo* found) const { freeaddrinfo(found); }
};

// The addresses as libpq asks for them (any family, stream sockets), as numbers, in the
// order the system gives them, which is the order libpq would try them in.
void lookUp(Lookup& lookup, const QByteArray& name)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* first = nullptr;
    const int error = ::getaddrinfo(name.constData(), nullptr, &hints, &first);
    const std::unique_ptr<addrinfo, FreeAddresses> found(first);
    QByteArrayList addresses;
    for (const addrinfo* address = found.get(); error == 0 && address; address = address->ai_next) {
        char text[NI_MAXHOST];
        if (::getnameinfo(address->ai_addr, address->ai_addrlen, text, sizeof text, nullptr, 0,
                          NI_NUMERICHOST) == 0 &&
            !addresses.contains(text))
            addresses.append(QByteArray(text));
    }
    const std::lock_guard lock(lookup.mutex);
    lookup.error = error != 0 ? error : addresses.isEmpty() ? EAI_NONAME : 0;
    lookup.addresses = std::move(addresses);
    lookup.done = true;
    lookup.answered.notify_all();
}

std::shared_ptr<Lookup> startLookUp(const QByteArray& name)
{
    auto lookup = std::make_shared<Lookup>();
    try {
        // Detached: a lookup that never ends holds only itself.
        std::thread([lookup, name] { lookUp(*lookup, name); }).detach();
    } catch (const std::system_error&) {
        lookup->error = EAI_AGAIN; // no thread to be had now: as a resolver that is busy
        lookup->done = true;
    }
    return lookup;
}

// A host that libpq reaches without looking a name up: a socket's folder (or, empty,
// libpq's own), or an address written as numbers.
bool needsNoLookup(const QByteArray& host)
{
    if (host.isEmpty() || host.startsWith('/') || host.startsWith('@'))
        return true;
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* first = nullptr;
    const int error = ::getaddrinfo(host.constData(), nullptr, &hints, &first);
    const std::unique_ptr<addrinfo, FreeAddresses> found(first);
    return error == 0;
}

void replace(PgConnectParameters& parameters, const QByteArray& keyword, const QByteArray& value)
{
    parameters.keywords.removeIf([&](const auto& given) { return given.first == keyword; });
    parameters.keywords.emplaceBack(keyword, value);
}

} // namespace

QString PgHostLookup::Result::told(const QString& message) const
{
    QString told = message;
    for (const auto& [name, address] : names) {
        const QString quoted = u'"' + QString::fromUtf8(address) + u'"';
        told.replace(quoted, u'"' + QString::fromUtf8(name) + u"\" ("_s +
                                 QString::fromUtf8(address) + u')');
    }
    return failures.isEmpty() ? told : failures + u'\n' + told;
}

PgHostLookup::Result PgHostLookup::resolve(const PgConnectParameters& parameters,
                                           Clock::time_point deadline,
                                           const Interrupted& interrupted)
{
    Result result;
    result.parameters = parameters;
    // What libpq would take: the parameters', else the connection service's, else the
    // environment's.
    const PgConnectionOptions options = PgConnectionOptions::of(parameters);
    if (!options.effectiveValue("hostaddr").isEmpty())
        return result;
    const QByteArrayList hosts = options.effectiveValue("host").split(',');
    const QByteArray port = options.effectiveValue("port");
    const QByteArrayList ports = port.split(',');
    // A port for each host, or one for all; libpq says what is wrong with other lists.
    const bool portPerHost = ports.size() > 1;
    if (portPerHost && ports.size() != hosts.size())
        return result;

    QHash<QByteArray, std::shared_ptr<Lookup>> lookups;
    for (const QByteArray& host : hosts) {
        if (!needsNoLookup(host) && !lookups.contains(host))
            lookups.insert(host, startLookUp(host));
    }
    if (lookups.isEmpty())
        return result;
    for (const std::shared_ptr<Lookup>& lookup : std::as_const(lookups)) {
        std::unique_lock lock(lookup->mutex);
        while (!lookup->done) {
            if (interrupted && interrupted()) {
                result.outcome = Outcome::Interrupted;
                return result;
            }
            const auto left = deadline - Clock::now();
            if (left <= Clock::duration::zero()) {
                result.outcome = Outcome::TimedOut;
                return result;
            }
            lookup->answered.wait_for(lock, std::min<Clock::duration>(left, Slice));
        }
    }

    // The servers in libpq's order, each name once for each of its addresses.
    QByteArrayList givenHosts;
    QByteArrayList givenAddresses;
    QByteArrayList givenPorts;
    for (qsizetype index = 0; index < hosts.size(); ++index) {
        const QByteArray& host = hosts[index];
        const std::shared_ptr<Lookup> lookup = lookups.value(host);
        QByteArrayList addresses{QByteArray()}; // libpq goes by the host itself
        if (lookup) {
            const std::lock_guard lock(lookup->mutex);
            if (lookup->error != 0) {
                result.failures += QStringLiteral("could not translate host name \"%1\" to "
                                                  "address: %2\n")
                                       .arg(QString::fromUtf8(host),
                                            QString::fromUtf8(gai_strerror(lookup->error)));
                continue;
            }
            addresses = lookup->addresses;
        }
        for (const QByteArray& address : std::as_const(addresses)) {
            if (!address.isEmpty())
                result.names.append({host, address});
            givenHosts.append(host);
            givenAddresses.append(address);
            if (portPerHost)
                givenPorts.append(ports[index]);
        }
    }
    result.failures = result.failures.trimmed();
    if (givenHosts.isEmpty()) {
        result.outcome = Outcome::NoneFound;
        return result;
    }
    replace(result.parameters, "host", givenHosts.join(','));
    replace(result.parameters, "hostaddr", givenAddresses.join(','));
    if (portPerHost)
        replace(result.parameters, "port", givenPorts.join(','));
    return result;
}

} // namespace quorvel
