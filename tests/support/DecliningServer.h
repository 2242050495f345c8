#pragma once

#include "platform/FileDescriptor.h"

#include <atomic>
#include <thread>

namespace quorvel::test {

// A server on 127.0.0.1:port() that speaks just enough of PostgreSQL's protocol to decline
// TLS, as a server without it (or someone in between) does: it answers every request for
// TLS, or for GSSAPI encryption, with 'N'. What the client sends after that is its start-up
// message, with the user's name and the database, in the clear: the server counts it and
// closes the connection. A test that asserts no start-up message arrived shows that the
// client never went on without TLS.
//
// It runs on a thread of its own with poll(), so it answers while the test's thread waits,
// with or without Qt's event loop.
class DecliningServer
{
public:
    DecliningServer();
    ~DecliningServer();
    DecliningServer(const DecliningServer&) = delete;
    DecliningServer& operator=(const DecliningServer&) = delete;

    // False when no listening socket could be had.
    [[nodiscard]] bool isListening() const { return listener_.valid(); }
    [[nodiscard]] int port() const { return port_; }

    // Requests for TLS answered with 'N'.
    [[nodiscard]] int tlsRequests() const { return tlsRequests_; }
    // Start-up messages received, each in the clear.
    [[nodiscard]] int startups() const { return startups_; }
    // Connections closed by the client or by the server, for a test that waits until the
    // client has given up.
    [[nodiscard]] int connectionsEnded() const { return connectionsEnded_; }

private:
    struct Client;

    void serve();

    int port_ = 0;
    FileDescriptor listener_;
    // Written to wake the thread out of poll() when the server goes.
    FileDescriptor wakeRead_;
    FileDescriptor wakeWrite_;
    std::atomic<int> tlsRequests_ = 0;
    std::atomic<int> startups_ = 0;
    std::atomic<int> connectionsEnded_ = 0;
    std::thread thread_;
};

} // namespace quorvel::test
