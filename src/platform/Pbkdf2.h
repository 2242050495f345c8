#pragma once

#include <QByteArray>
#include <span>

namespace quorvel {

// PBKDF2 with HMAC-SHA-1 (RFC 8018): how SQLCipher 3 stretches a pass phrase and a file's
// salt into the file's key, written into `key` (any size). False for no rounds or no key.
//
// Each round is two SHA-1 compressions from the states that the key's inner and outer pads
// leave, worked out once. OpenSSL's own routine copies, allocates and wipes a digest context
// twice a round and spends more time on that than on hashing: a database's key took 30 to
// 60 ms with it, about a third of that here.
[[nodiscard]] bool Pbkdf2HmacSha1(const QByteArray& passPhrase, const QByteArray& salt,
                                  int iterations, std::span<unsigned char> key);

// The digests PBKDF2 may run on: SQLCipher 4 lets a file choose SHA-256 or SHA-512.
enum class Pbkdf2Digest { Sha1, Sha256, Sha512 };

// PBKDF2 with HMAC over `digest`, written into `key`; SHA-1 takes the routine above. False
// for no rounds or no key.
[[nodiscard]] bool Pbkdf2Hmac(Pbkdf2Digest digest, const QByteArray& passPhrase,
                              const QByteArray& salt, int iterations, std::span<unsigned char> key);

// Overwrites a secret's bytes in a way the compiler does not drop as a dead store.
void WipeSecret(std::span<unsigned char> bytes);

} // namespace quorvel
