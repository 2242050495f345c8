// Random files handed to the enciphered container's reader. Nothing may crash; only a header
// of ours with sane limits can read; a file sealed under the right key reads back exactly;
// and any change to a sealed file, however small, makes it unreadable.
//
// Key derivation is slow on purpose, so the sealed files all use one salt and the smallest
// limits: the reader derives that key once and keeps it, and this target derives its own copy
// once, to seal with. Raw inputs that would ask for larger limits get the smallest ones too.
#include "FuzzSupport.h"
#include "platform/EncipheredFile.h"

#include <QFile>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fuzzer/FuzzedDataProvider.h>
#include <sodium.h>

using namespace quorvel;
using quorvel::fuzz::check;

namespace {

constexpr char Magic[8] = {'Q', 'V', 'U', 'S', 'E', 'R', '1', '\0'};
constexpr std::size_t NonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t HeaderSize = EncipheredFile::HeaderSize;
constexpr std::size_t TagSize = EncipheredFile::TagSize;

const QByteArray PassPhrase = QByteArrayLiteral("fuzz pass phrase");

EncipheredFileHeader smallestHeader()
{
    EncipheredFileHeader header;
    header.opsLimit = crypto_pwhash_argon2id_OPSLIMIT_MIN;
    header.memoryLimitKiB = crypto_pwhash_argon2id_MEMLIMIT_MIN / 1024;
    for (std::size_t i = 0; i < header.salt.size(); ++i)
        header.salt[i] = static_cast<unsigned char>(0xA0 + i);
    return header;
}

void putU32(QByteArray& bytes, std::size_t at, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i)
        bytes[static_cast<qsizetype>(at + i)] = static_cast<char>(value >> (8 * i));
}

std::uint32_t u32At(const QByteArray& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 4; i-- > 0;)
        value = (value << 8) | static_cast<unsigned char>(bytes[static_cast<qsizetype>(at + i)]);
    return value;
}

// What lives for the whole run: the reader with its cached keys, the sealing key, the file.
struct Fixture
{
    EncipheredFile reader{PassPhrase};
    EncipheredFileHeader header = smallestHeader();
    unsigned char key[crypto_aead_xchacha20poly1305_ietf_KEYBYTES] = {};
    QString path = fuzz::scratchDir().filePath(QStringLiteral("system.dat"));

    Fixture()
    {
        check(sodium_init() >= 0, "the crypto library starts");
        check(crypto_pwhash(key, sizeof key, PassPhrase.constData(),
                            static_cast<unsigned long long>(PassPhrase.size()), header.salt.data(),
                            header.opsLimit, std::size_t{header.memoryLimitKiB} * 1024,
                            crypto_pwhash_ALG_ARGON2ID13) == 0,
              "the sealing key is derived");
    }
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

// The file as the format describes it, sealed under the fixture's key.
QByteArray sealed(const QByteArray& plain, const std::string& nonce)
{
    Fixture& f = fixture();
    QByteArray stored(static_cast<qsizetype>(HeaderSize + TagSize) + plain.size(), '\0');
    std::memcpy(stored.data(), Magic, sizeof Magic);
    putU32(stored, 8, f.header.opsLimit);
    putU32(stored, 12, f.header.memoryLimitKiB);
    std::memcpy(stored.data() + 16, f.header.salt.data(), f.header.salt.size());
    std::memcpy(stored.data() + 32, nonce.data(), std::min(nonce.size(), NonceSize));
    auto* out = reinterpret_cast<unsigned char*>(stored.data());
    unsigned long long cipherSize = 0;
    check(crypto_aead_xchacha20poly1305_ietf_encrypt(
              out + HeaderSize, &cipherSize, reinterpret_cast<const unsigned char*>(plain.data()),
              static_cast<unsigned long long>(plain.size()), out, HeaderSize, nullptr, out + 32,
              f.key) == 0,
          "sealing works");
    return stored;
}

EncipheredFile::ReadResult readBack(const QByteArray& stored)
{
    Fixture& f = fixture();
    QFile file(f.path);
    check(file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
              file.write(stored) == stored.size(),
          "the input can be stored");
    file.close();
    return f.reader.read(f.path);
}

// Any bytes as a file. Readable only if sealed, which a fuzzer cannot forge; so what matters
// is that nothing breaks and that a forged header cannot make the reader derive a costly key.
void checkRaw(QByteArray stored)
{
    const bool ours = stored.size() >= static_cast<qsizetype>(HeaderSize + TagSize) &&
                      std::memcmp(stored.constData(), Magic, sizeof Magic) == 0;
    EncipheredFileHeader header;
    if (ours) {
        header.opsLimit = u32At(stored, 8);
        header.memoryLimitKiB = u32At(stored, 12);
        if (EncipheredFile::limitsAreSane(header)) {
            header.opsLimit = fixture().header.opsLimit;
            header.memoryLimitKiB = fixture().header.memoryLimitKiB;
            putU32(stored, 8, header.opsLimit);
            putU32(stored, 12, header.memoryLimitKiB);
        }
    }
    const EncipheredFile::ReadResult result = readBack(stored);
    check(result.status != EncipheredFile::Status::Missing, "a file that is there is not missing");
    if (result.status == EncipheredFile::Status::Ok) {
        check(ours && EncipheredFile::limitsAreSane(header), "only a sane header of ours reads");
        check(result.plainBytes.size() == stored.size() - qsizetype{HeaderSize + TagSize},
              "the plain text is the body without its tag");
    } else {
        check(result.plainBytes.isEmpty() && !result.header, "an unreadable file yields nothing");
    }
}

void checkSealed(FuzzedDataProvider& input)
{
    const std::string nonce = input.ConsumeBytesAsString(NonceSize);
    const int damage = input.ConsumeIntegralInRange<int>(0, 4);
    const std::size_t where = input.ConsumeIntegral<std::size_t>();
    const std::uint8_t mask = input.ConsumeIntegralInRange<std::uint8_t>(1, 255);
    const std::string rest = input.ConsumeRemainingBytesAsString();
    const QByteArray plain(rest.data(), static_cast<qsizetype>(rest.size()));

    QByteArray stored = sealed(plain, nonce);
    const auto at = static_cast<qsizetype>(where % static_cast<std::size_t>(stored.size()));
    switch (damage) {
    case 0:
        break;
    case 1: // one byte changed anywhere: header, nonce, body or tag
        stored[at] = static_cast<char>(stored[at] ^ static_cast<char>(mask));
        break;
    case 2: // cut short
        stored.truncate(at);
        break;
    case 3: // something added at the end
        stored.append(QByteArray(1 + mask % 16, static_cast<char>(mask)));
        break;
    default: // another sane ops limit: another key
        putU32(stored, 8, fixture().header.opsLimit + 1 + mask % 2);
        break;
    }

    const EncipheredFile::ReadResult result = readBack(stored);
    if (damage == 0) {
        check(result.status == EncipheredFile::Status::Ok, "a sealed file reads");
        check(result.plainBytes == plain, "a sealed file reads back exactly");
        check(result.header == fixture().header, "the header read is the header written");
    } else {
        check(result.status == EncipheredFile::Status::Unreadable, "a changed file is unreadable");
        check(result.plainBytes.isEmpty() && !result.header, "an unreadable file yields nothing");
    }
}

// The writer and the reader agree, keeping the header handed back.
void checkWriteRead(FuzzedDataProvider& input)
{
    Fixture& f = fixture();
    const std::string rest = input.ConsumeRemainingBytesAsString();
    const QByteArray plain(rest.data(), static_cast<qsizetype>(rest.size()));
    check(f.reader.write(f.path, plain, f.header), "a small file can be written");
    const EncipheredFile::ReadResult result = f.reader.read(f.path);
    check(result.status == EncipheredFile::Status::Ok && result.plainBytes == plain &&
              result.header == f.header,
          "what is written reads back with its header");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    switch (input.ConsumeIntegralInRange<int>(0, 7)) {
    case 0:
    case 1:
    case 2: {
        const std::string bytes = input.ConsumeRemainingBytesAsString();
        checkRaw(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
        break;
    }
    case 7:
        checkWriteRead(input);
        break;
    default:
        checkSealed(input);
        break;
    }
    return 0;
}
