#pragma once

#include "platform/PgConnection.h"

#include <QString>
#include <chrono>
#include <functional>

class QObject;

namespace quorvel {

class PgWorkerThread;

// A thread of its own with one connection to a PostgreSQL server: the way the program
// reaches its head office, so that what the server, the network or a name's resolver does
// never holds up the thread that owns the worker. The thread runs the jobs posted to it
// in turn, and the objects given to it (a sender with its timers) live there.
//
// As the thread ends it deletes those objects, closes the connection and only then frees
// what OpenSSL keeps for the thread. OpenSSL frees that state by itself only for a thread
// that ends before its own clean-up at the program's end; a connection closed after it
// would use what is already freed. The owner therefore ends the worker before it goes,
// and every wait of the connection, the name's lookup among them, ends within a tenth of a
// second when asked: stop() is over well within its bound.
class PgWorker final
{
public:
    // How long stop() waits unless told.
    static constexpr std::chrono::milliseconds EndPatience{2000};

    // `name` names the thread, for a debugger.
    explicit PgWorker(const QString& name);
    // stop() with EndPatience.
    ~PgWorker();
    PgWorker(const PgWorker&) = delete;
    PgWorker& operator=(const PgWorker&) = delete;

    // Moves `object`, which has no parent, to the worker's thread, which deletes it there as
    // it ends, before the connection is closed; a worker that never started deletes it as
    // it goes. Before start().
    void adopt(QObject* object);
    void start();
    [[nodiscard]] bool isRunning() const;

    // Runs `job` on the worker's thread, after the jobs posted before it, with the worker's
    // connection, open or not as the job before left it. Jobs posted before start() wait
    // for it; those not begun when the worker ends are dropped.
    void post(std::function<void(PgConnection&)> job);

    // The connection, for the objects the worker adopted: on the worker's thread only.
    [[nodiscard]] PgConnection& connection();

    // On the worker's thread: whether it is asked to end. Every wait of the connection takes
    // interruption(); a job that waits for anything else looks at interrupted() itself.
    [[nodiscard]] static bool interrupted();
    [[nodiscard]] static PgConnection::Interrupted interruption();

    // Asks the thread to end and waits for it, at most `patience`. True once it has ended:
    // its objects deleted, the connection closed, OpenSSL's state for it freed. A thread
    // still busy then (a job that did not look at interrupted()) is left to end by itself
    // in the same way, and false is returned. The worker is then done with.
    [[nodiscard]] bool stop(std::chrono::milliseconds patience = EndPatience);

private:
    PgWorkerThread* thread_; // the worker's, or its own once it outlived a stop()
};

} // namespace quorvel
