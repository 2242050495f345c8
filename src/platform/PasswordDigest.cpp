/*
 * Hashes the password's GBK bytes with MD5 and writes the digest as lowercase hex, or gives
 * nothing when GBK cannot encode the password.
 */
#include "PasswordDigest.h"

#include "Gbk.h"

#include <QCryptographicHash>

namespace quorvel {

std::optional<QString> PasswordDigest(const QString& password)
{
    const auto bytes = Gbk::encode(password);
    if (!bytes)
        return std::nullopt;
    return QString::fromLatin1(QCryptographicHash::hash(*bytes, QCryptographicHash::Md5).toHex());
}

} // namespace quorvel
