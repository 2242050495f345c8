/*
 * Makes, recognises and rebuilds SQLCipher raw-key pass phrases with libsodium. make turns 32
 * random bytes into "x'", 64 hexadecimal digits and "'". isRawKey checks that shape, and typed
 * turns what a person typed into the candidates to try.
 */
#include "DataPassPhrase.h"

#include <QList>
#include <algorithm>
#include <sodium.h>

namespace quorvel {
namespace {

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

QByteArray DataPassPhrase::make()
{
    // Without a successful sodium_init there is no random source, so an empty phrase is returned.
    if (sodium_init() < 0)
        return {};
    unsigned char bytes[HexDigits / 2];
    randombytes_buf(bytes, sizeof bytes);
    char hex[HexDigits + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    QByteArray phrase = "x'" + QByteArray(hex, HexDigits) + "'";
    // The key bytes and digits are wiped from these stack buffers; the returned phrase still holds
    // them.
    sodium_memzero(bytes, sizeof bytes);
    sodium_memzero(hex, sizeof hex);
    return phrase;
}

bool DataPassPhrase::isRawKey(const QByteArray& passPhrase)
{
    // At least four characters, so "x''" with no digits is refused.
    if (passPhrase.size() < 4 || !passPhrase.startsWith("x'") || !passPhrase.endsWith('\''))
        return false;
    // Strips "x'" and the closing "'": "x'ab'" gives "ab".
    const QByteArray digits = passPhrase.mid(2, passPhrase.size() - 3);
    return std::all_of(digits.cbegin(), digits.cend(), isHexDigit);
}

QList<QByteArray> DataPassPhrase::typed(QStringView text)
{
    if (text.trimmed().isEmpty())
        return {};
    QList<QByteArray> phrases{text.toUtf8()};
    // A pass phrase copied onto paper comes back with spaces or dashes between groups, in
    // either case, with or without its "x'…'".
    QString digits = text.toString().toLower();
    digits.remove(QLatin1Char(' ')).remove(QLatin1Char('-')).remove(QLatin1Char('\t'));
    if (digits.startsWith(QLatin1String("x'")) && digits.endsWith(QLatin1Char('\'')))
        digits = digits.mid(2, digits.size() - 3);
    const QByteArray candidate = "x'" + digits.toLatin1() + "'";
    // For example, sixteen groups of four uppercase digits joined by dashes become 64 lowercase
    // digits and are added second. The contains test keeps out a duplicate when the typed text
    // already was that exact key.
    if (digits.size() == HexDigits && isRawKey(candidate) && !phrases.contains(candidate))
        phrases.append(candidate);
    return phrases;
}

} // namespace quorvel
