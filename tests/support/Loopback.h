#pragma once

#include "platform/FileDescriptor.h"

#include <netinet/in.h>

namespace quorvel::test {

// What the test servers on 127.0.0.1 (DecliningServer, StallingProxy) are made of.

// The address of `port` on 127.0.0.1; port 0 lets the kernel choose one at bind().
[[nodiscard]] sockaddr_in Loopback(int port);

// A non-blocking socket listening on 127.0.0.1 at a port the kernel chose, which `port` is
// set to; invalid, and `port` left alone, when none could be had.
[[nodiscard]] FileDescriptor ListenOnLoopback(int& port);

// A non-blocking pipe whose write end wakes a serving thread out of poll(); false when none
// could be had.
[[nodiscard]] bool MakeWakePipe(FileDescriptor& read, FileDescriptor& write);

} // namespace quorvel::test
