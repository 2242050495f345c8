#include "EncipheredFile.h"

#include "AtomicFile.h"
#include "platform/RegularFile.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <sodium.h>
#include <system_error>

namespace quorvel {
namespace {

constexpr char Magic[8] = {'Q', 'V', 'U', 'S', 'E', 'R', '1', '\0'};
constexpr std::size_t OpsOffset = 8;
constexpr std::size_t MemoryOffset = 12;
constexpr std::size_t SaltOffset = 16;
constexpr std::size_t NonceOffset = 32;
constexpr std::size_t KeySize = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
// Files whose salts we met in one run: the operator file, perhaps a backup of another one.
constexpr std::size_t MaximumCachedKeys = 4;

static_assert(EncipheredFileHeader::SaltSize == crypto_pwhash_argon2id_SALTBYTES);
static_assert(EncipheredFile::TagSize == crypto_aead_xchacha20poly1305_ietf_ABYTES);
static_assert(NonceOffset + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES ==
              EncipheredFile::HeaderSize);
static_assert(KeySize == 32);

// sodium_init is idempotent and thread-safe; the static only spares repeating the call.
bool cryptoReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

void putU32(unsigned char* out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<unsigned char>(value >> (8 * i));
}

std::uint32_t getU32(const unsigned char* in)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | in[i];
    return value;
}

const unsigned char* bytesOf(const QByteArray& bytes)
{
    return reinterpret_cast<const unsigned char*>(bytes.constData());
}

unsigned char* bytesOf(QByteArray& bytes)
{
    return reinterpret_cast<unsigned char*>(bytes.data());
}

// The lasting part of a stored header; the magic is checked by the caller.
EncipheredFileHeader parseHeader(const unsigned char* in)
{
    EncipheredFileHeader header;
    header.opsLimit = getU32(in + OpsOffset);
    header.memoryLimitKiB = getU32(in + MemoryOffset);
    std::memcpy(header.salt.data(), in + SaltOffset, header.salt.size());
    return header;
}

} // namespace

KeyDerivationLimits KeyDerivationLimits::standard()
{
    return {crypto_pwhash_argon2id_OPSLIMIT_INTERACTIVE,
            crypto_pwhash_argon2id_MEMLIMIT_INTERACTIVE / 1024};
}

void EncipheredFile::SecretDeleter::operator()(unsigned char* bytes) const
{
    // sodium_free wipes the memory before releasing it.
    sodium_free(bytes);
}

EncipheredFile::EncipheredFile(const QByteArray& passPhrase, KeyDerivationLimits newFileLimits)
    : newFileLimits_(newFileLimits)
{
    if (!cryptoReady())
        return;
    passPhraseSize_ = static_cast<std::size_t>(passPhrase.size());
    // Guarded, locked memory; at least one byte so that an empty pass phrase still has a buffer.
    passPhrase_.reset(
        static_cast<unsigned char*>(sodium_malloc(std::max<std::size_t>(passPhraseSize_, 1))));
    if (!passPhrase_)
        return;
    if (passPhraseSize_ > 0)
        std::memcpy(passPhrase_.get(), passPhrase.constData(), passPhraseSize_);
    ready_ = true;
}

EncipheredFile::~EncipheredFile()
{
    // The worker reads the pass phrase and fills the cache: both must outlive it.
    if (worker_.joinable())
        worker_.join();
}

EncipheredFileHeader EncipheredFile::newHeader() const
{
    EncipheredFileHeader header;
    header.opsLimit = newFileLimits_.opsLimit;
    header.memoryLimitKiB = newFileLimits_.memoryLimitKiB;
    if (cryptoReady())
        randombytes_buf(header.salt.data(), header.salt.size());
    return header;
}

bool EncipheredFile::limitsAreSane(const EncipheredFileHeader& header)
{
    // Up to the "moderate" limits (3 passes, 256 MiB): room for a later, stronger setting,
    // but a forged header cannot ask for gigabytes or minutes.
    const std::uint64_t memoryBytes = std::uint64_t{header.memoryLimitKiB} * 1024;
    return header.opsLimit >= crypto_pwhash_argon2id_OPSLIMIT_MIN &&
           header.opsLimit <= crypto_pwhash_argon2id_OPSLIMIT_MODERATE &&
           memoryBytes >= crypto_pwhash_argon2id_MEMLIMIT_MIN &&
           memoryBytes <= crypto_pwhash_argon2id_MEMLIMIT_MODERATE;
}

std::optional<EncipheredFileHeader> EncipheredFile::storedHeader(const QString& path)
{
    // Only a regular file: opening a pipe would wait for a writer that never comes.
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray stored = file.read(HeaderSize);
    if (static_cast<std::size_t>(stored.size()) < HeaderSize ||
        std::memcmp(stored.constData(), Magic, sizeof Magic) != 0)
        return std::nullopt;
    const EncipheredFileHeader header = parseHeader(bytesOf(stored));
    if (!limitsAreSane(header))
        return std::nullopt;
    return header;
}

void EncipheredFile::prepareKey(const QString& path, std::function<void()> whenDone)
{
    if (worker_.joinable())
        worker_.join();

    std::optional<EncipheredFileHeader> header;
    if (ready_) {
        header = storedHeader(path);
        if (!header && !QFileInfo::exists(path)) {
            // The salt of the file to come is chosen now, so its key can be derived now.
            header = newHeader();
            std::lock_guard lock(mutex_);
            preparedNewFile_.emplace(path, *header);
        }
    }
    std::promise<SharedKey> promise;
    if (header) {
        std::lock_guard lock(mutex_);
        const bool cached = std::any_of(keys_.begin(), keys_.end(),
                                        [&](const CachedKey& c) { return c.header == *header; });
        if (cached) {
            header.reset();
        } else {
            pendingHeader_ = header;
            pendingKey_ = promise.get_future().share();
        }
    }
    if (!header) {
        if (whenDone)
            whenDone();
        return;
    }

    const std::function<void()> whenDoneHere = whenDone;
    try {
        worker_ = std::thread([this, header = *header, promise = std::move(promise),
                               whenDone = std::move(whenDone)]() mutable {
            SharedKey key = deriveKey(header);
            if (key)
                cacheKey(header, key);
            promise.set_value(std::move(key));
            if (whenDone)
                whenDone();
        });
    } catch (const std::system_error&) {
        // No thread to be had: the key is derived when first needed, as if never prepared.
        {
            std::lock_guard lock(mutex_);
            pendingHeader_.reset();
            pendingKey_ = {};
        }
        if (whenDoneHere)
            whenDoneHere();
    }
}

EncipheredFile::SharedKey EncipheredFile::deriveKey(const EncipheredFileHeader& header) const
{
    Secret key(static_cast<unsigned char*>(sodium_malloc(KeySize)));
    if (!key)
        return nullptr;
    if (crypto_pwhash(key.get(), KeySize, reinterpret_cast<const char*>(passPhrase_.get()),
                      passPhraseSize_, header.salt.data(), header.opsLimit,
                      std::size_t{header.memoryLimitKiB} * 1024, crypto_pwhash_ALG_ARGON2ID13) != 0)
        return nullptr; // out of memory
    return SharedKey(key.release(), SecretDeleter{});
}

void EncipheredFile::cacheKey(const EncipheredFileHeader& header, const SharedKey& key)
{
    std::lock_guard lock(mutex_);
    for (const CachedKey& cached : keys_) {
        if (cached.header == header)
            return; // both threads derived it: either copy serves
    }
    if (keys_.size() >= MaximumCachedKeys)
        keys_.erase(keys_.begin());
    keys_.push_back(CachedKey{header, key});
}

EncipheredFile::SharedKey EncipheredFile::keyFor(const EncipheredFileHeader& header)
{
    if (!ready_ || !limitsAreSane(header))
        return nullptr;
    std::shared_future<SharedKey> pending;
    {
        std::lock_guard lock(mutex_);
        for (const CachedKey& cached : keys_) {
            if (cached.header == header)
                return cached.key;
        }
        if (pendingHeader_ == header)
            pending = pendingKey_;
    }
    // Being derived on the worker thread: wait for it rather than derive it twice.
    if (pending.valid()) {
        if (SharedKey key = pending.get())
            return key;
    }
    // Nothing is cached when derivation fails (out of memory): a later call tries again.
    SharedKey key = deriveKey(header);
    if (key)
        cacheKey(header, key);
    return key;
}

EncipheredFileHeader EncipheredFile::headerForNewFile(const QString& path)
{
    std::lock_guard lock(mutex_);
    if (preparedNewFile_ && preparedNewFile_->first == path)
        return preparedNewFile_->second;
    return newHeader();
}

EncipheredFile::ReadResult EncipheredFile::read(const QString& path)
{
    ReadResult result;
    const RegularFileContents contents = readRegularFile(path, MaximumFileSize);
    if (contents.status == RegularFileContents::Status::Missing)
        return result; // Missing

    result.status = Status::Unreadable;
    if (contents.status != RegularFileContents::Status::Ok)
        return result;
    const QByteArray& stored = contents.bytes;
    const auto size = static_cast<std::size_t>(stored.size());
    if (size < HeaderSize + TagSize || std::memcmp(stored.constData(), Magic, sizeof Magic) != 0)
        return result;

    const unsigned char* in = bytesOf(stored);
    const EncipheredFileHeader header = parseHeader(in);
    const SharedKey key = keyFor(header);
    if (!key)
        return result;

    QByteArray plain(static_cast<qsizetype>(size - HeaderSize - TagSize), Qt::Uninitialized);
    unsigned long long plainSize = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(bytesOf(plain), &plainSize, nullptr,
                                                   in + HeaderSize, size - HeaderSize, in,
                                                   HeaderSize, in + NonceOffset, key.get()) != 0)
        return result;

    plain.resize(static_cast<qsizetype>(plainSize));
    result.status = Status::Ok;
    result.plainBytes = std::move(plain);
    result.header = header;
    return result;
}

bool EncipheredFile::write(const QString& path, const QByteArray& plainBytes,
                           const std::optional<EncipheredFileHeader>& existing)
{
    const EncipheredFileHeader header = existing ? *existing : headerForNewFile(path);
    if (plainBytes.size() > MaximumFileSize - static_cast<qint64>(HeaderSize + TagSize))
        return false; // it could not be read back
    const SharedKey key = keyFor(header);
    if (!key)
        return false;

    QByteArray stored(static_cast<qsizetype>(HeaderSize + TagSize) + plainBytes.size(),
                      Qt::Uninitialized);
    unsigned char* out = bytesOf(stored);
    std::memcpy(out, Magic, sizeof Magic);
    putU32(out + OpsOffset, header.opsLimit);
    putU32(out + MemoryOffset, header.memoryLimitKiB);
    std::memcpy(out + SaltOffset, header.salt.data(), header.salt.size());
    // A random 24-byte nonce never repeats in practice, so each write may use the same key.
    randombytes_buf(out + NonceOffset, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);

    unsigned long long cipherSize = 0;
    if (crypto_aead_xchacha20poly1305_ietf_encrypt(
            out + HeaderSize, &cipherSize, bytesOf(plainBytes),
            static_cast<unsigned long long>(plainBytes.size()), out, HeaderSize, nullptr,
            out + NonceOffset, key.get()) != 0)
        return false;
    if (!writeFileAtomically(path, stored))
        return false;
    // The prepared salt now belongs to a file; the next new file gets one of its own.
    std::lock_guard lock(mutex_);
    if (preparedNewFile_ && preparedNewFile_->first == path && preparedNewFile_->second == header)
        preparedNewFile_.reset();
    return true;
}

} // namespace quorvel
