// SHA1_Transform and the SHA_CTX routines are deprecated in OpenSSL 3, not removed: they are
// the only public way to run one compression from a saved state, on the processor's SHA
// instructions where it has them. A build without them takes OpenSSL's own PBKDF2.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "Pbkdf2.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

namespace quorvel {

#ifndef OPENSSL_NO_DEPRECATED_3_0

namespace {

// SHA-1 works on 64-byte blocks and yields 20-byte digests, so Words holds the five 32-bit state
// words.
constexpr std::size_t BlockSize = SHA_CBLOCK;
constexpr std::size_t DigestSize = SHA_DIGEST_LENGTH;
using Words = std::array<std::uint32_t, DigestSize / 4>;

// Reads the chaining state straight from the context: after a Transform over a block that carries
// its own end mark and length, these words are the digest.
Words wordsOf(const SHA_CTX& context)
{
    return {context.h0, context.h1, context.h2, context.h3, context.h4};
}

// A digest as SHA-1 writes it: its words big-endian.
void putWords(const Words& words, unsigned char* to)
{
    // Writes 20 bytes, most significant byte first, so the padding that follows them in a round
    // block is left as it was.
    for (const std::uint32_t word : words) {
        *to++ = static_cast<unsigned char>(word >> 24);
        *to++ = static_cast<unsigned char>(word >> 16);
        *to++ = static_cast<unsigned char>(word >> 8);
        *to++ = static_cast<unsigned char>(word);
    }
}

// The inverse of putWords: every four big-endian bytes become one word.
Words wordsFrom(const unsigned char* digest)
{
    Words words;
    for (std::uint32_t& word : words) {
        word = static_cast<std::uint32_t>(digest[0]) << 24 |
               static_cast<std::uint32_t>(digest[1]) << 16 |
               static_cast<std::uint32_t>(digest[2]) << 8 | static_cast<std::uint32_t>(digest[3]);
        digest += 4;
    }
    return words;
}

// The state after hashing one block: the key XOR-ed with a pad.
SHA_CTX padState(const unsigned char* key, unsigned char pad)
{
    std::array<unsigned char, BlockSize> block;
    for (std::size_t i = 0; i < BlockSize; ++i)
        block[i] = key[i] ^ pad;
    SHA_CTX context;
    SHA1_Init(&context);
    SHA1_Update(&context, block.data(), block.size());
    // The padded key is wiped once hashed; only the context keeps its effect.
    OPENSSL_cleanse(block.data(), block.size());
    return context;
}

} // namespace

bool Pbkdf2HmacSha1(const QByteArray& passPhrase, const QByteArray& salt, int iterations,
                    std::span<unsigned char> key)
{
    // Zero or negative rounds, or an empty output, give false before any hashing.
    if (iterations < 1 || key.empty())
        return false;
    // HMAC's key: the pass phrase, or its digest when longer than a block, padded with zeros.
    std::array<unsigned char, BlockSize> hmacKey{};
    const auto* phrase = reinterpret_cast<const unsigned char*>(passPhrase.constData());
    const auto phraseSize = static_cast<std::size_t>(passPhrase.size());
    // A 100-byte phrase becomes its 20-byte SHA-1 followed by 44 zero bytes; a 10-byte phrase
    // keeps its bytes, followed by 54 zeros.
    if (phraseSize > BlockSize)
        SHA1(phrase, phraseSize, hmacKey.data());
    else if (phraseSize > 0)
        std::memcpy(hmacKey.data(), phrase, phraseSize);
    // HMAC's 0x36 and 0x5c pads from RFC 2104; both states are worked out once and copied for
    // every block and round.
    SHA_CTX inner = padState(hmacKey.data(), 0x36);
    SHA_CTX outer = padState(hmacKey.data(), 0x5c);
    OPENSSL_cleanse(hmacKey.data(), hmacKey.size());

    // Every round after the first hashes one digest after a pad: a single block holding
    // the digest, the end mark and the length in bits of pad and digest.
    std::array<unsigned char, BlockSize> round{};
    // The digest fills bytes 0 to 19 and the end mark is byte 20; bytes 21 to 61 stay zero in
    // every round.
    round[DigestSize] = 0x80;
    // The pad block plus the digest makes (64 + 20) × 8 = 672 bits, so byte 62 is 0x02 and byte 63
    // is 0xA0.
    constexpr std::size_t Bits = (BlockSize + DigestSize) * 8;
    round[BlockSize - 2] = static_cast<unsigned char>(Bits >> 8);
    round[BlockSize - 1] = static_cast<unsigned char>(Bits & 0xff);

    SHA_CTX context;
    std::array<unsigned char, DigestSize> digest;
    // last holds the latest round's digest, and sum holds the XOR of every round's digest for the
    // current block.
    Words last{};
    Words sum{};
    std::size_t written = 0;
    // Blocks count from 1; a 50-byte key takes blocks 1 to 3, and the third gives 10 bytes.
    for (std::uint32_t index = 1; written < key.size(); ++index) {
        const std::array<unsigned char, 4> counter{
            static_cast<unsigned char>(index >> 24), static_cast<unsigned char>(index >> 16),
            static_cast<unsigned char>(index >> 8), static_cast<unsigned char>(index)};
        // The first round is a full HMAC over the salt and the big-endian index, because the
        // length of its message depends on the salt.
        context = inner;
        SHA1_Update(&context, salt.constData(), static_cast<std::size_t>(salt.size()));
        SHA1_Update(&context, counter.data(), counter.size());
        SHA1_Final(digest.data(), &context);
        context = outer;
        SHA1_Update(&context, digest.data(), digest.size());
        SHA1_Final(digest.data(), &context);
        sum = wordsFrom(digest.data());
        last = sum;
        // Rounds 2 to `iterations` each pass the previous digest through the inner state and then
        // the outer state, as one prepared block each.
        for (int i = 1; i < iterations; ++i) {
            putWords(last, round.data());
            context = inner;
            // No SHA1_Final here: the block already carries the end mark and the length, so the
            // context's words are the inner digest.
            SHA1_Transform(&context, round.data());
            // The inner digest overwrites only the first 20 bytes, and the same block, its padding
            // unchanged, feeds the outer state.
            putWords(wordsOf(context), round.data());
            context = outer;
            SHA1_Transform(&context, round.data());
            last = wordsOf(context);
            for (std::size_t w = 0; w < sum.size(); ++w)
                sum[w] ^= last[w];
        }
        // The block's result goes out big-endian, and the last block is cut to as many bytes as
        // the key still needs.
        putWords(sum, digest.data());
        const std::size_t part = std::min(DigestSize, key.size() - written);
        std::memcpy(key.data() + written, digest.data(), part);
        written += part;
    }
    // Each copy of state derived from the key is wiped before returning.
    OPENSSL_cleanse(&inner, sizeof inner);
    OPENSSL_cleanse(&outer, sizeof outer);
    OPENSSL_cleanse(&context, sizeof context);
    OPENSSL_cleanse(round.data(), round.size());
    OPENSSL_cleanse(digest.data(), digest.size());
    OPENSSL_cleanse(last.data(), sizeof last);
    OPENSSL_cleanse(sum.data(), sizeof sum);
    return true;
}

#else

// Without the deprecated SHA-1 routines, OpenSSL's PBKDF2 does the same work, with the same checks
// on its input.
bool Pbkdf2HmacSha1(const QByteArray& passPhrase, const QByteArray& salt, int iterations,
                    std::span<unsigned char> key)
{
    if (iterations < 1 || key.empty())
        return false;
    // OpenSSL returns 1 on success; any other value reads as false.
    return PKCS5_PBKDF2_HMAC(passPhrase.constData(), static_cast<int>(passPhrase.size()),
                             reinterpret_cast<const unsigned char*>(salt.constData()),
                             static_cast<int>(salt.size()), iterations, EVP_sha1(),
                             static_cast<int>(key.size()), key.data()) == 1;
}

#endif

bool Pbkdf2Hmac(Pbkdf2Digest digest, const QByteArray& passPhrase, const QByteArray& salt,
                int iterations, std::span<unsigned char> key)
{
    // Only SHA-1 has the unrolled path; every other digest than SHA-256 takes SHA-512.
    if (digest == Pbkdf2Digest::Sha1)
        return Pbkdf2HmacSha1(passPhrase, salt, iterations, key);
    if (iterations < 1 || key.empty())
        return false;
    return PKCS5_PBKDF2_HMAC(passPhrase.constData(), static_cast<int>(passPhrase.size()),
                             reinterpret_cast<const unsigned char*>(salt.constData()),
                             static_cast<int>(salt.size()), iterations,
                             digest == Pbkdf2Digest::Sha256 ? EVP_sha256() : EVP_sha512(),
                             static_cast<int>(key.size()), key.data()) == 1;
}

// An empty span is skipped, so no null data pointer reaches the wipe.
void WipeSecret(std::span<unsigned char> bytes)
{
    if (!bytes.empty())
        OPENSSL_cleanse(bytes.data(), bytes.size());
}

} // namespace quorvel
