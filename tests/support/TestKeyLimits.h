#pragma once

#include "platform/EncipheredFile.h"

#include <QByteArray>

namespace quorvel::test {

// The cheapest key derivation an enciphered file accepts: one pass over 8 KiB. Operator
// files made by tests use it, so that the suite's time goes to its checks and not to
// Argon2id; the program writes the standard limits, which tests/platform checks.
[[nodiscard]] KeyDerivationLimits quickKeyLimits();

// The same for the record databases: two rounds of PBKDF2 where SQLCipher takes tens of
// thousands. Every test that makes or reads a protected database outside tests/storage
// uses it; tests/storage checks the program's own count.
inline constexpr int QuickDatabaseKeyIterations = 2;

// The pass phrase of the files tests make.
inline const QByteArray TestPassPhrase = QByteArrayLiteral("Test-phrase#7");

} // namespace quorvel::test
