#pragma once

#include <QString>
#include <optional>

namespace quorvel {

// MD5 of the password's GBK bytes as 32 lowercase hexadecimal digits. A password that
// GBK cannot hold has no digest: it must never compare equal to a stored one.
[[nodiscard]] std::optional<QString> PasswordDigest(const QString& password);

} // namespace quorvel
