#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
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

// How much work the key derivation of a new file asks for: Argon2id passes and memory.
struct KeyDerivationLimits
{
    std::uint32_t opsLimit = 0;
    std::uint32_t memoryLimitKiB = 0;

    // What the program writes: libsodium's "interactive" limits, 2 passes over 64 MiB.
    [[nodiscard]] static KeyDerivationLimits standard();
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
// prepareKey() pays in advance, on a worker thread, while the program does something else.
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

    // `newFileLimits` go into the header of every file this object creates; files it reads
    // carry their own. Only tests ask for other than the standard ones.
    explicit EncipheredFile(const QByteArray& passPhrase,
                            KeyDerivationLimits newFileLimits = KeyDerivationLimits::standard());
    // Waits for a key derivation still running on the worker thread.
    ~EncipheredFile();
    EncipheredFile(const EncipheredFile&) = delete;
    EncipheredFile& operator=(const EncipheredFile&) = delete;

    // Starts deriving, on a worker thread, the key that the file at `path` will need: the
    // one of its header, or, when there is no file yet, the one of the header that the
    // first write() there without a header will give it (its salt is chosen now). read()
    // and write() wait for that key when they need it before it is ready; they never use
    // a key that is not. A file that is not ours, or whose header asks for insane limits,
    // starts nothing. `whenDone`, if given, is called on the worker thread once the
    // derivation has ended, successfully or not, and at once when nothing was started.
    // One derivation at a time: a second call waits for the first.
    void prepareKey(const QString& path, std::function<void()> whenDone = {});

    [[nodiscard]] ReadResult read(const QString& path);

    // Replaces the whole file atomically. With a header (from read()) the file keeps its salt
    // and limits; without one it gets a new random salt and this object's new-file limits
    // (or the header prepared for it by prepareKey()).
    [[nodiscard]] bool write(const QString& path, const QByteArray& plainBytes,
                             const std::optional<EncipheredFileHeader>& header);

    // read() accepts limits only within sane bounds, so a hostile header cannot make us
    // burn time or memory; the smallest limits libsodium allows are sane.
    [[nodiscard]] static bool limitsAreSane(const EncipheredFileHeader& header);

private:
    struct SecretDeleter
    {
        void operator()(unsigned char* bytes) const;
    };
    using Secret = std::unique_ptr<unsigned char, SecretDeleter>;
    // Shared, so that a key in use by one thread survives its eviction from the cache by
    // the other.
    using SharedKey = std::shared_ptr<const unsigned char>;

    struct CachedKey
    {
        EncipheredFileHeader header;
        SharedKey key;
    };

    // A header with a new random salt and this object's new-file limits.
    [[nodiscard]] EncipheredFileHeader newHeader() const;
    // The header a write without one gives the file at `path`: the one prepared for it,
    // used once, or a new one.
    [[nodiscard]] EncipheredFileHeader headerForNewFile(const QString& path);
    // The key for this header: from the cache, from the derivation under way for it, or
    // derived now; null when derivation failed.
    [[nodiscard]] SharedKey keyFor(const EncipheredFileHeader& header);
    // Argon2id, on whatever thread calls it; null when it failed. Touches no member but the
    // pass phrase, which never changes after construction.
    [[nodiscard]] SharedKey deriveKey(const EncipheredFileHeader& header) const;
    void cacheKey(const EncipheredFileHeader& header, const SharedKey& key);
    // The header of the file at `path` when it is one of ours with sane limits.
    [[nodiscard]] static std::optional<EncipheredFileHeader> storedHeader(const QString& path);

    bool ready_ = false; // the crypto library initialised and the secrets allocated
    Secret passPhrase_;
    std::size_t passPhraseSize_ = 0;
    KeyDerivationLimits newFileLimits_;

    // Touched by the worker thread and the caller's: every member below is guarded.
    std::mutex mutex_;
    std::vector<CachedKey> keys_;
    // The derivation started by prepareKey(): its header and the key it will give.
    std::optional<EncipheredFileHeader> pendingHeader_;
    std::shared_future<SharedKey> pendingKey_;
    // The header chosen for a file that did not exist yet, and its path.
    std::optional<std::pair<QString, EncipheredFileHeader>> preparedNewFile_;
    // Derives the prepared key; joined by the destructor, before any member above goes.
    std::thread worker_;
};

} // namespace quorvel
