/*
 * Gives tests libsodium's cheapest Argon2id limits.
 */
#include "TestKeyLimits.h"

#include <sodium.h>

namespace quorvel::test {

KeyDerivationLimits quickKeyLimits()
{
    // The memory limit is in KiB: 8192 bytes / 1024 = 8.
    return {crypto_pwhash_argon2id_OPSLIMIT_MIN, crypto_pwhash_argon2id_MEMLIMIT_MIN / 1024};
}

} // namespace quorvel::test
