#pragma once

namespace quorvel::test::HeldNameLookup {

// The system's name lookup, getaddrinfo(), as the test program that links HeldNameLookup.cpp
// among its own sources sees it, libpq's lookups included: every name is looked up by the
// system but two of the test's own.

// A name whose resolver says nothing: its lookup waits until release(), as one does while
// a name server that the network cannot reach is asked again and again.
inline constexpr char Held[] = "held.quorvel.test";
// A name without an address: the lookup says so at once.
inline constexpr char Missing[] = "missing.quorvel.test";

// The lookups of Held waiting now.
[[nodiscard]] int waiting();
// Lets every lookup of Held end, now and from now on, finding no address.
void release();
// Holds the lookups of Held from now on again.
void hold();

} // namespace quorvel::test::HeldNameLookup
