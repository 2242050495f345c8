#pragma once

#include <QByteArray>
#include <QString>
#include <future>
#include <map>

namespace quorvel {

// Keys of record database files derived ahead of their opening, on worker threads.
//
// SQLCipher derives a file's key from the pass phrase and the salt at the start of the file,
// which takes a noticeable time per file and runs one file after the other at start-up.
// The key depends on nothing else, so it can be derived while the operator is still at the
// login window and handed to SQLCipher in its raw-key form. The derivation asks SQLCipher
// for its own defaults; a key that does not fit anyway is merely a wasted guess, since the
// caller then opens the file with the pass phrase as before. With its key, the worker also
// reads the file's first page without a lock, so that SQLCipher's setting up of its cipher
// is done by the time the file is opened.
class PreparedDatabaseKeys
{
public:
    // Keys derived with `iterations` of PBKDF2; 0 takes SQLCipher's own default.
    explicit PreparedDatabaseKeys(int iterations = 0) : iterations_(iterations) {}
    // Waits for the derivations still under way.
    ~PreparedDatabaseKeys();
    PreparedDatabaseKeys(const PreparedDatabaseKeys&) = delete;
    PreparedDatabaseKeys& operator=(const PreparedDatabaseKeys&) = delete;

    // Starts deriving the key of the existing file at `path` under the pass phrase. Does
    // nothing for a missing or unreadable file, an empty pass phrase, or when no thread can
    // be had.
    void prepare(const QString& path, const QByteArray& passPhrase);

    // The key prepared for this file and pass phrase, as the raw-key text SQLCipher takes
    // ("x'…'"), waiting for its derivation; empty when none was prepared, the derivation
    // failed, or the file no longer starts with the salt the key was derived for. A key is
    // handed out once.
    [[nodiscard]] QByteArray take(const QString& path, const QByteArray& passPhrase);

    // Whether no derivation is still under way: every key prepared and not yet taken is
    // ready to be taken without a wait.
    [[nodiscard]] bool ready() const;

    // The key SQLCipher derives for this pass phrase and salt under its defaults (with
    // `iterations` in place of its own count, when given), in its raw-key text; empty when
    // it cannot be derived.
    [[nodiscard]] static QByteArray derive(const QByteArray& passPhrase, const QByteArray& salt,
                                           int iterations = 0);

    // Overwrites a key's bytes before it is let go.
    static void wipe(QByteArray& key);

    // The first bytes of the file, which SQLCipher uses as its salt; empty when unreadable.
    [[nodiscard]] static QByteArray saltOf(const QString& path);

private:
    struct Pending
    {
        QByteArray passPhrase;
        QByteArray salt;
        std::future<QByteArray> key;
    };
    // Waits for the derivation and wipes the key it gives.
    static void discard(Pending& pending);

    std::map<QString, Pending> pending_;
    int iterations_;
};

} // namespace quorvel
