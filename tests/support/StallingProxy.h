#pragma once

#include "platform/FileDescriptor.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvel::test {

// A TCP forwarder from 127.0.0.1:port() to 127.0.0.1:<target port> that a test can make
// fall silent, as a network does when a cable is pulled: stall() stops the bytes in both
// directions while every connection stays open, and new connections are still accepted (the
// kernel goes on acknowledging), so a client sees a peer that says nothing, never a reset.
// resume() forwards again, delivering first what was held back during the stall. A
// connection accepted during the stall reaches the target only then.
//
// It runs on a thread of its own with poll(), so it keeps forwarding while the test's thread
// waits, with or without Qt's event loop.
class StallingProxy
{
public:
    explicit StallingProxy(int targetPort);
    ~StallingProxy();
    StallingProxy(const StallingProxy&) = delete;
    StallingProxy& operator=(const StallingProxy&) = delete;

    // False when no listening socket could be had.
    [[nodiscard]] bool isListening() const { return listener_.valid(); }
    [[nodiscard]] int port() const { return port_; }

    // Each returns once the forwarding thread has taken it in: after stall() no further byte
    // passes, after dropAll() every connection is closed.
    void stall();
    void resume();
    // Closes every connection on both sides; clients see the end of the stream (or a reset
    // where bytes were left unread).
    void dropAll();

    [[nodiscard]] bool isStalled() const { return stalled_; }
    // The connections accepted and not yet closed, for a test that waits for a client.
    [[nodiscard]] int connectionCount() const { return connectionCount_; }

private:
    enum class Command { Stall, Resume, DropAll, Quit };
    struct Link;

    void send(Command command);
    void serve();
    // Applies what was asked; false on Quit.
    [[nodiscard]] bool takeCommands(std::vector<Link>& links);
    void accept(std::vector<Link>& links) const;
    [[nodiscard]] bool connectTarget(Link& link) const;

    int targetPort_;
    int port_ = 0;
    FileDescriptor listener_;
    // Written to wake the thread out of poll().
    FileDescriptor wakeRead_;
    FileDescriptor wakeWrite_;

    std::mutex mutex_;
    std::condition_variable taken_;
    std::vector<Command> commands_;
    std::uint64_t sent_ = 0;
    std::uint64_t takenCount_ = 0;

    std::atomic<bool> stalled_ = false;
    std::atomic<int> connectionCount_ = 0;
    std::thread thread_;
};

} // namespace quorvel::test
