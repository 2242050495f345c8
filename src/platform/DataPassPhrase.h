#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

namespace quorvel {

// The pass phrase a data folder gets at its first start: 256 random bits, written as the
// raw-key text that SQLCipher takes as it is, "x'" and 64 lowercase hexadecimal digits
// and "'". Such a key needs no stretching: the databases are keyed with it directly, and
// the same text, given to "PRAGMA key" of the sqlcipher client, opens them there too.
class DataPassPhrase
{
public:
    // Hexadecimal digits in a made pass phrase: 32 bytes.
    static constexpr int HexDigits = 64;

    // A new pass phrase from the system's random source; empty when none can be had.
    [[nodiscard]] static QByteArray make();

    // Whether the text is a raw key in SQLCipher's sense, "x'…'" around hexadecimal digits:
    // SQLCipher derives nothing from it.
    [[nodiscard]] static bool isRawKey(const QByteArray& passPhrase);

    // The pass phrases a person may have meant by what they typed, most likely first: the
    // text as typed and, for 64 hexadecimal digits written down without "x'…'" or broken
    // into groups, the raw key they spell. Empty for a blank text.
    [[nodiscard]] static QList<QByteArray> typed(QStringView text);
};

} // namespace quorvel
