#include "PreparedDatabaseKeys.h"

#include "platform/DataPassPhrase.h"
#include "platform/Pbkdf2.h"
#include "platform/RegularFile.h"
#include "storage/RecordSqlite.h"

#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <sqlite3.h>
#include <system_error>
#include <tuple>

namespace quorvel {

namespace {

constexpr qint64 SaltSize = 16;
constexpr int KeySize = 32;

struct KeyDerivation
{
    std::optional<Pbkdf2Digest> digest;
    int iterations = 0;
};

// The first column of the pragma's first row, empty when it gives none.
QByteArray pragmaText(sqlite3* db, const char* sql)
{
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK)
        return {};
    const records::Statement statement(raw);
    if (sqlite3_step(statement.get()) != SQLITE_ROW)
        return {};
    return QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0)));
}

// What SQLCipher uses for a new connection's key: asked of the library itself, so that a
// different build or version is followed rather than guessed.
KeyDerivation defaultKeyDerivation()
{
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE, nullptr);
    const records::Handle db(raw);
    if (rc != SQLITE_OK)
        return {};
    const int iterations = pragmaText(db.get(), "PRAGMA cipher_default_kdf_iter").toInt();
    // Versions before 4 know no such pragma and always use SHA-1.
    const QByteArray algorithm = pragmaText(db.get(), "PRAGMA cipher_default_kdf_algorithm");
    const std::optional<Pbkdf2Digest> digest =
        algorithm.isEmpty() || algorithm == "PBKDF2_HMAC_SHA1" ? std::optional(Pbkdf2Digest::Sha1)
        : algorithm == "PBKDF2_HMAC_SHA256"                    ? std::optional(Pbkdf2Digest::Sha256)
        : algorithm == "PBKDF2_HMAC_SHA512"                    ? std::optional(Pbkdf2Digest::Sha512)
                                                               : std::nullopt;
    return {digest, iterations};
}

// The first page that SQLCipher deciphers in a process sets up OpenSSL's cipher, digest and
// error texts, a few milliseconds that would otherwise fall on the first opening of a
// database, after the login. The page is read here instead, with the key just derived.
// Read-only and as an unchanging file: no lock is taken that could hold up a writer, and a
// journal left by a crash stays for the opening to roll back. Whatever fails here is the
// opening's to find.
void readFirstPage(const QString& path, const QByteArray& key)
{
    QString ignored;
    const QString uri =
        QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) + QStringLiteral("?immutable=1");
    const records::Handle db =
        records::openHandle(uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, ignored);
    if (db && sqlite3_key(db.get(), key.constData(), static_cast<int>(key.size())) == SQLITE_OK)
        std::ignore = records::execute(db.get(), "SELECT count(*) FROM sqlite_master", ignored);
}

} // namespace

void PreparedDatabaseKeys::wipe(QByteArray& key)
{
    if (!key.isEmpty())
        WipeSecret(std::span(reinterpret_cast<unsigned char*>(key.data()),
                             static_cast<std::size_t>(key.size())));
    key.clear();
}

PreparedDatabaseKeys::~PreparedDatabaseKeys()
{
    for (auto& [path, pending] : pending_)
        discard(pending);
}

void PreparedDatabaseKeys::discard(Pending& pending)
{
    if (pending.key.valid()) {
        QByteArray key = pending.key.get();
        wipe(key);
    }
}

QByteArray PreparedDatabaseKeys::saltOf(const QString& path)
{
    RegularFileContents start = readRegularFileStart(path, SaltSize);
    if (start.status != RegularFileContents::Status::Ok || start.bytes.size() != SaltSize)
        return {};
    return start.bytes;
}

QByteArray PreparedDatabaseKeys::derive(const QByteArray& passPhrase, const QByteArray& salt,
                                        int iterations)
{
    // A raw key is SQLCipher's key as it stands: there is nothing to derive.
    if (DataPassPhrase::isRawKey(passPhrase))
        return salt.size() == SaltSize ? passPhrase : QByteArray();
    KeyDerivation kdf = defaultKeyDerivation();
    if (iterations > 0)
        kdf.iterations = iterations;
    if (!kdf.digest || kdf.iterations <= 0 || passPhrase.isEmpty() || salt.size() != SaltSize)
        return {};
    unsigned char key[KeySize];
    if (!Pbkdf2Hmac(*kdf.digest, passPhrase, salt, kdf.iterations, key)) {
        WipeSecret(key);
        return {};
    }
    QByteArray text =
        "x'" + QByteArray::fromRawData(reinterpret_cast<const char*>(key), KeySize).toHex() + "'";
    WipeSecret(key);
    return text;
}

void PreparedDatabaseKeys::prepare(const QString& path, const QByteArray& passPhrase)
{
    const QString file = QFileInfo(path).absoluteFilePath();
    const QByteArray salt = saltOf(file);
    if (passPhrase.isEmpty() || salt.isEmpty())
        return;
    if (const auto before = pending_.find(file); before != pending_.end()) {
        discard(before->second);
        pending_.erase(before);
    }
    try {
        pending_[file] = Pending{
            passPhrase, salt,
            std::async(std::launch::async, [file, passPhrase, salt, iterations = iterations_] {
                QByteArray key = derive(passPhrase, salt, iterations);
                if (!key.isEmpty())
                    readFirstPage(file, key);
                return key;
            })};
    } catch (const std::system_error&) {
        // No thread to be had: the file is opened with its pass phrase, as if never prepared.
        pending_.erase(file);
    }
}

bool PreparedDatabaseKeys::ready() const
{
    return std::all_of(pending_.begin(), pending_.end(), [](const auto& entry) {
        const std::future<QByteArray>& key = entry.second.key;
        return !key.valid() || key.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
}

QByteArray PreparedDatabaseKeys::take(const QString& path, const QByteArray& passPhrase)
{
    const auto found = pending_.find(QFileInfo(path).absoluteFilePath());
    if (found == pending_.end())
        return {};
    Pending pending = std::move(found->second);
    pending_.erase(found);
    QByteArray key = pending.key.valid() ? pending.key.get() : QByteArray();
    // A file replaced since has another salt, and another pass phrase another key.
    if (pending.passPhrase != passPhrase || saltOf(path) != pending.salt) {
        wipe(key);
        return {};
    }
    return key;
}

} // namespace quorvel
