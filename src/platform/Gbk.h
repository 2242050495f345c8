#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace quorvel::Gbk {

// Every stored text and every digest uses the GBK code page. A character that GBK
// cannot hold is refused, never replaced, so these report failure instead of guessing.
[[nodiscard]] std::optional<QByteArray> encode(const QString& text);
[[nodiscard]] bool canEncode(const QString& text);

// Decodes GBK bytes; bytes that are not GBK become replacement characters.
[[nodiscard]] QString decode(const QByteArray& bytes);
// Decodes only bytes that are entirely valid GBK.
[[nodiscard]] std::optional<QString> decodeStrict(const QByteArray& bytes);

} // namespace quorvel::Gbk
