#include "DecliningServer.h"

#include "Loopback.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/socket.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace quorvel::test {

namespace {

// The codes of the 8-byte requests a client may send before its start-up message.
constexpr std::uint32_t TlsRequestCode = 80877103;
constexpr std::uint32_t GssEncryptionRequestCode = 80877104;
constexpr std::uint32_t CancelRequestCode = 80877102;

std::uint32_t BigEndian32(const std::vector<unsigned char>& bytes, std::size_t at)
{
    return static_cast<std::uint32_t>(bytes[at]) << 24 |
           static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 3]);
}

} // namespace

struct DecliningServer::Client
{
    FileDescriptor socket;
    std::vector<unsigned char> received;
};

DecliningServer::DecliningServer()
{
    if (!MakeWakePipe(wakeRead_, wakeWrite_))
        return;
    listener_ = ListenOnLoopback(port_);
    if (listener_.valid())
        thread_ = std::thread([this] { serve(); });
}

DecliningServer::~DecliningServer()
{
    if (!thread_.joinable())
        return;
    std::ignore = ::write(wakeWrite_.get(), "q", 1);
    thread_.join();
}

void DecliningServer::serve()
{
    // Owned by this thread alone; closed when it ends.
    std::vector<Client> clients;
    std::vector<pollfd> polls;
    for (;;) {
        polls.assign({{wakeRead_.get(), POLLIN, 0}, {listener_.get(), POLLIN, 0}});
        for (const Client& client : clients)
            polls.push_back({client.socket.get(), POLLIN, 0});
        if (::poll(polls.data(), polls.size(), -1) < 0)
            continue; // EINTR
        if (polls[0].revents != 0)
            return;
        if (polls[1].revents != 0) {
            FileDescriptor accepted(
                ::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
            if (accepted.valid())
                clients.push_back({std::move(accepted), {}});
        }
        std::vector<Client> open;
        for (std::size_t index = 0; index < clients.size(); ++index) {
            Client& client = clients[index];
            const short answer = index + 2 < polls.size() ? polls[index + 2].revents : 0;
            bool ended = false;
            if (answer != 0) {
                unsigned char chunk[4096];
                const ssize_t count = ::recv(client.socket.get(), chunk, sizeof chunk, 0);
                if (count > 0)
                    client.received.insert(client.received.end(), chunk, chunk + count);
                else if (count == 0 || (errno != EAGAIN && errno != EINTR))
                    ended = true;
            }
            // Every whole packet of the client, in turn: a length that counts itself, then
            // a code or the protocol's version.
            while (!ended && client.received.size() >= 8) {
                const std::uint32_t size = BigEndian32(client.received, 0);
                if (client.received.size() < size)
                    break;
                const std::uint32_t code = BigEndian32(client.received, 4);
                client.received.erase(client.received.begin(),
                                      client.received.begin() + std::max<std::uint32_t>(size, 8));
                if (size == 8 && (code == TlsRequestCode || code == GssEncryptionRequestCode)) {
                    if (code == TlsRequestCode)
                        ++tlsRequests_;
                    ended = ::send(client.socket.get(), "N", 1, MSG_NOSIGNAL) != 1;
                } else {
                    if (code != CancelRequestCode)
                        ++startups_;
                    ended = true;
                }
            }
            if (ended)
                ++connectionsEnded_;
            else
                open.push_back(std::move(client));
        }
        clients = std::move(open);
    }
}

} // namespace quorvel::test
