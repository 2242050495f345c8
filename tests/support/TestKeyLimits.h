#pragma once

#include "platform/EncipheredFile.h"

namespace quorvel::test {

// The cheapest key derivation an enciphered file accepts: one pass over 8 KiB. Operator
// files made by tests use it, so that the suite's time goes to its checks and not to
// Argon2id; the program writes the standard limits, which tests/platform checks.
[[nodiscard]] KeyDerivationLimits quickKeyLimits();

} // namespace quorvel::test
