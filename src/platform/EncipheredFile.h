#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel {

// The part of an enciphered file's header that stays with the file for its life: the key
// derivation's limits and salt. Writing a file back with it keeps its salt, so the key
// already derived for it serves again.
struct EncipheredFileHeader
{
    static constexpr std::size_t SaltSize = 16;

    std::uint32_t opsLimit = 0;
    std::uint32_t memoryLimitKiB = 0;
    std::array<unsigned char, SaltSize> salt{};

    friend bool operator==(const EncipheredFileHeader&, const EncipheredFileHeader&) = default;
};

// A small file protected by a pass phrase, read and written whole.
//
// On disk: "QVUSER1\0", Argon2id ops limit (u32 LE), memory limit in KiB (u32 LE), salt
// (16 bytes), nonce (24 bytes, new on every write), then the XChaCha20-Poly1305-IETF
// ciphertext with its 16-byte tag; the 56 header bytes are the associated data, so any
// changed byte, a truncation or another pass phrase makes the file unreadable.
//
// The key is Argon2id(pass phrase, salt, limits). Deriving it is slow on purpose, so it is
// kept per (salt, limits) for the life of the object: one object per process pays once.
// Neither the pass phrase nor a key is ever logged, and both are wiped when the object goes.
class EncipheredFile
{
public:
    enum class Status {
        Ok,
        Missing,    // no file at that path
        Unreadable, // a file that cannot be read or deciphered: it must not be overwritten
    };

    struct ReadResult
    {
        Status status = Status::Missing;
        QByteArray plainBytes;                      // only with Ok
        std::optional<EncipheredFileHeader> header; // only with Ok: hand it back to write()
    };

    static constexpr std::size_t HeaderSize = 56;
    static constexpr std::size_t TagSize = 16;
    // A larger file is not one of ours; refusing it spares reading it into memory.
    static constexpr qint64 MaximumFileSize = 16 * 1024 * 1024;

    explicit EncipheredFile(const QByteArray& passPhrase);
    ~EncipheredFile();
    EncipheredFile(const EncipheredFile&) = delete;
    EncipheredFile& operator=(const EncipheredFile&) = delete;

    [[nodiscard]] ReadResult read(const QString& path);

    // Replaces the whole file atomically. With a header (from read()) the file keeps its salt
    // and limits; without one it gets a new random salt and the standard limits.
    [[nodiscard]] bool write(const QString& path, const QByteArray& plainBytes,
                             const std::optional<EncipheredFileHeader>& header);

    // The limits written into a new file; read() accepts limits only within sane bounds,
    // so a hostile header cannot make us burn time or memory.
    [[nodiscard]] static EncipheredFileHeader newHeader();
    [[nodiscard]] static bool limitsAreSane(const EncipheredFileHeader& header);

private:
    struct SecretDeleter
    {
        void operator()(unsigned char* bytes) const;
    };
    using Secret = std::unique_ptr<unsigned char, SecretDeleter>;

    struct CachedKey
    {
        EncipheredFileHeader header;
        Secret key;
    };

    // The key for this header, derived on first use; null when derivation failed.
    [[nodiscard]] const unsigned char* keyFor(const EncipheredFileHeader& header);

    bool ready_ = false; // the crypto library initialised and the secrets allocated
    Secret passPhrase_;
    std::size_t passPhraseSize_ = 0;
    std::vector<CachedKey> keys_;
};

} // namespace quorvel
