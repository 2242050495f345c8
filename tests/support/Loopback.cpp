#include "Loopback.h"

#include <arpa/inet.h>
#include <cstdint>
#include <fcntl.h>
#include <sys/socket.h>

namespace quorvel::test {

sockaddr_in Loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Both fields are stored in network byte order; the port is cut to 16 bits.
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

FileDescriptor ListenOnLoopback(int& port)
{
    FileDescriptor listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    // Binding to port 0 leaves the choice to the kernel, so getsockname reads back which port was
    // taken.
    if (!listener.valid() ||
        ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.get(), SOMAXCONN) != 0 ||
        ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return {};
    port = ntohs(address.sin_port);
    return listener;
}

bool MakeWakePipe(FileDescriptor& read, FileDescriptor& write)
{
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    // pipe2 puts the read end at index 0.
    read = FileDescriptor(wake[0]);
    write = FileDescriptor(wake[1]);
    return true;
}

} // namespace quorvel::test
