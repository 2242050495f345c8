#pragma once

#include "platform/PgConnectParameters.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <chrono>
#include <functional>
#include <utility>

namespace quorvel {

// The addresses of the servers a connection names by host name, looked up before libpq is
// given the parameters. libpq looks a name up inside its first call and nothing can cut
// that short: a resolver that never answers would hold the connecting thread, and with it
// the program's end. Here each name is looked up on a thread of its own that nobody waits
// for; the connecting thread waits for the answers as it waits for a server, bounded and
// looking whether it should stop. libpq is then given the same servers in the same order,
// each name with its addresses ("hostaddr"), so that it looks up nothing; the name stays
// the one that TLS checks the server's certificate against and the password file is read
// for.
class PgHostLookup
{
public:
    using Clock = std::chrono::steady_clock;
    using Interrupted = std::function<bool()>;

    enum class Outcome {
        // `parameters` name every server by an address or a socket (unchanged when they
        // did so already), for libpq to try in turn.
        Found,
        // No name has an address: `failures` says why, in libpq's words.
        NoneFound,
        // The deadline passed, or `interrupted` said so, before every name had its answer.
        TimedOut,
        Interrupted,
    };

    struct Result
    {
        Outcome outcome = Outcome::Found;
        PgConnectParameters parameters;
        // A line in libpq's words for each name without an address (a server left out),
        // for the message should no other server be reached either.
        QString failures;
        // Each address found, with its name.
        QList<std::pair<QByteArray, QByteArray>> names;

        // libpq's message about the servers it tried, as it would have told it had it looked
        // the names up itself: a server given by its address is named by it alone, so each
        // address found is named again ("localhost" (127.0.0.1)); the lines for the names
        // without an address go first.
        [[nodiscard]] QString told(const QString& message) const;
    };

    [[nodiscard]] static Result resolve(const PgConnectParameters& parameters,
                                        Clock::time_point deadline, const Interrupted& interrupted);
};

} // namespace quorvel
