#pragma once

namespace quorvel::test {

// How long a test waits for something that takes its own time: a worker thread, a child
// process, a timer, the window system. A passing test waits only until its condition
// holds, so this is spent in full only on a failure; it is long because CI runs on two
// busy cores, where a key derivation or a child's start takes many times its quiet time.
inline constexpr int PatienceMs = 60'000;

} // namespace quorvel::test
