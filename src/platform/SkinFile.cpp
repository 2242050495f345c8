#include "SkinFile.h"

#include "platform/RegularFile.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace quorvel {
namespace {

// Skins are a few kilobytes; anything far larger is not one.
constexpr qint64 MaxSkinBytes = 1024 * 1024;

} // namespace

std::optional<SkinFile> SkinFile::read(const QString& path)
{
    // A regular file only: a pipe named like a skin would wait for a writer for ever.
    const RegularFileContents contents = readRegularFile(path, MaxSkinBytes);
    if (contents.status != RegularFileContents::Status::Ok)
        return std::nullopt;
    return fromBytes(contents.bytes);
}

std::optional<SkinFile> SkinFile::fromBytes(const QByteArray& bytes)
{
    if (bytes.size() > MaxSkinBytes)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    static const QRegularExpression declaration(QStringLiteral(
        R"(^\x{FEFF}?\s*/\*\s*quorvel-skin\s+background\s*:\s*#([0-9A-Fa-f]{6})\s*\*/\s*$)"));
    const qsizetype lineEnd = text.indexOf(u'\n');
    const QStringView whole(text);
    const QRegularExpressionMatch match =
        declaration.match(lineEnd < 0 ? whole : whole.first(lineEnd));
    if (!match.hasMatch())
        return std::nullopt;
    const quint32 background = match.capturedView(1).toUInt(nullptr, 16);
    return SkinFile(std::move(text), background);
}

} // namespace quorvel
