#include "StallingProxy.h"

#include "Loopback.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <tuple>
#include <unistd.h>

namespace quorvel::test {

namespace {

// What one direction holds before the proxy stops reading from its sender: the sender's
// kernel then holds the rest, as it would for a slow network.
constexpr std::size_t BufferLimit = 256 * 1024;

// Reads what `from` has into `buffer`; the socket is never waited on.
void Receive(const FileDescriptor& from, std::vector<char>& buffer, bool& ended, bool& broken)
{
    char chunk[64 * 1024];
    const ssize_t count = ::recv(from.get(), chunk, sizeof chunk, MSG_DONTWAIT);
    if (count > 0)
        buffer.insert(buffer.end(), chunk, chunk + count);
    else if (count == 0)
        ended = true;
    else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
        broken = true;
}

// Writes what `to` takes of `buffer`; MSG_NOSIGNAL, so that a closed peer is an error
// rather than SIGPIPE for the whole test.
void Deliver(const FileDescriptor& to, std::vector<char>& buffer, bool& broken)
{
    const ssize_t count =
        ::send(to.get(), buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (count > 0)
        buffer.erase(buffer.begin(), buffer.begin() + count);
    else if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
        broken = true;
}

} // namespace

// One client's connection and the proxy's connection to the target on its behalf.
struct StallingProxy::Link
{
    FileDescriptor client;
    // Not yet connected while the link was accepted during a stall.
    FileDescriptor target;
    std::vector<char> toTarget;
    std::vector<char> toClient;
    bool clientEnded = false;
    bool targetEnded = false;
    bool targetShut = false;
    bool clientShut = false;
    bool broken = false;

    [[nodiscard]] bool finished() const
    {
        return broken || (clientEnded && targetEnded && toTarget.empty() && toClient.empty());
    }
    [[nodiscard]] short clientEvents() const
    {
        return static_cast<short>((!clientEnded && toTarget.size() < BufferLimit ? POLLIN : 0) |
                                  (toClient.empty() ? 0 : POLLOUT));
    }
    [[nodiscard]] short targetEvents() const
    {
        return static_cast<short>((!targetEnded && toClient.size() < BufferLimit ? POLLIN : 0) |
                                  (toTarget.empty() ? 0 : POLLOUT));
    }

    void pump(const pollfd& clientPoll, const pollfd& targetPoll)
    {
        // Any answer of poll on a side we wait on leads to a read or a write, which either
        // moves bytes or tells the end or the error: poll never reports the same thing twice.
        const short answer = POLLHUP | POLLERR;
        if ((clientPoll.events & POLLIN) && (clientPoll.revents & (POLLIN | answer)))
            Receive(client, toTarget, clientEnded, broken);
        if ((targetPoll.events & POLLIN) && (targetPoll.revents & (POLLIN | answer)))
            Receive(target, toClient, targetEnded, broken);
        if ((clientPoll.events & POLLOUT) && (clientPoll.revents & (POLLOUT | answer)))
            Deliver(client, toClient, broken);
        if ((targetPoll.events & POLLOUT) && (targetPoll.revents & (POLLOUT | answer)))
            Deliver(target, toTarget, broken);
        // An end of stream passes on once everything before it has.
        if (clientEnded && toTarget.empty() && !targetShut) {
            ::shutdown(target.get(), SHUT_WR);
            targetShut = true;
        }
        if (targetEnded && toClient.empty() && !clientShut) {
            ::shutdown(client.get(), SHUT_WR);
            clientShut = true;
        }
    }
};

StallingProxy::StallingProxy(int targetPort) : targetPort_(targetPort)
{
    if (!MakeWakePipe(wakeRead_, wakeWrite_))
        return;
    listener_ = ListenOnLoopback(port_);
    if (listener_.valid())
        thread_ = std::thread([this] { serve(); });
}

StallingProxy::~StallingProxy()
{
    if (!thread_.joinable())
        return;
    {
        const std::lock_guard lock(mutex_);
        commands_.push_back(Command::Quit);
        std::ignore = ::write(wakeWrite_.get(), "q", 1);
    }
    thread_.join();
}

void StallingProxy::stall()
{
    send(Command::Stall);
}

void StallingProxy::resume()
{
    send(Command::Resume);
}

void StallingProxy::dropAll()
{
    send(Command::DropAll);
}

void StallingProxy::send(Command command)
{
    if (!thread_.joinable())
        return;
    std::unique_lock lock(mutex_);
    commands_.push_back(command);
    const std::uint64_t ticket = ++sent_;
    // A full pipe already wakes the thread.
    std::ignore = ::write(wakeWrite_.get(), "c", 1);
    taken_.wait(lock, [&] { return takenCount_ >= ticket; });
}

void StallingProxy::serve()
{
    // Owned by this thread alone; closed when it ends.
    std::vector<Link> links;
    std::vector<pollfd> polls;
    for (;;) {
        const bool forwarding = !stalled_;
        polls.assign({{wakeRead_.get(), POLLIN, 0}, {listener_.get(), POLLIN, 0}});
        if (forwarding) {
            // A side with nothing to do is left out (fd -1): poll would report its hang-up
            // again and again.
            for (const Link& link : links) {
                const short client = link.clientEvents();
                const short target = link.targetEvents();
                polls.push_back({client != 0 ? link.client.get() : -1, client, 0});
                polls.push_back({target != 0 ? link.target.get() : -1, target, 0});
            }
        }
        if (::poll(polls.data(), polls.size(), -1) < 0)
            continue; // EINTR
        if (polls[0].revents != 0) {
            char drained[64];
            while (::read(wakeRead_.get(), drained, sizeof drained) > 0) {
            }
            if (!takeCommands(links))
                return;
            // The links may have changed under the answers of this poll.
            continue;
        }
        if (forwarding) {
            for (std::size_t index = 0; index < links.size(); ++index)
                links[index].pump(polls[2 + 2 * index], polls[3 + 2 * index]);
        }
        if (polls[1].revents != 0)
            accept(links);
        std::erase_if(links, [](const Link& link) { return link.finished(); });
        connectionCount_ = static_cast<int>(links.size());
    }
}

bool StallingProxy::takeCommands(std::vector<Link>& links)
{
    std::vector<Command> commands;
    {
        const std::lock_guard lock(mutex_);
        commands.swap(commands_);
    }
    for (const Command command : commands) {
        switch (command) {
        case Command::Quit:
            return false;
        case Command::Stall:
            stalled_ = true;
            break;
        case Command::Resume:
            stalled_ = false;
            for (Link& link : links) {
                if (!link.target.valid())
                    link.broken = !connectTarget(link);
            }
            break;
        case Command::DropAll:
            links.clear();
            break;
        }
    }
    std::erase_if(links, [](const Link& link) { return link.finished(); });
    connectionCount_ = static_cast<int>(links.size());
    {
        const std::lock_guard lock(mutex_);
        takenCount_ += commands.size();
    }
    taken_.notify_all();
    return true;
}

void StallingProxy::accept(std::vector<Link>& links) const
{
    for (;;) {
        FileDescriptor client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!client.valid())
            return;
        Link link;
        link.client = std::move(client);
        // A target that refuses (a server that is down) closes the client's connection, as
        // the server itself would have.
        if (!stalled_ && !connectTarget(link))
            continue;
        links.push_back(std::move(link));
    }
}

bool StallingProxy::connectTarget(Link& link) const
{
    // Connecting to a port of this machine does not wait: the kernel answers at once.
    FileDescriptor target(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in address = Loopback(targetPort_);
    if (!target.valid() ||
        ::connect(target.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return false;
    link.target = std::move(target);
    return true;
}

} // namespace quorvel::test
