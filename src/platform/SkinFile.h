#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace quorvel {

// A skin as the program reads it: a Qt style sheet in UTF-8 (a byte order mark allowed),
// at most 1 MB, whose first line declares the background colour as six hexadecimal digits:
//
//     /* quorvel-skin background: #d9e6f2 */
//     QMainWindow, QDialog { background-color: #d9e6f2; }
//     ...
//
// The declaration is an ordinary comment, so the whole file is the style sheet. Anything
// else (a missing or unreadable file, a folder, a text without the declaration) is no
// skin. Reading needs no window, so a picked file is checked before anything changes.
class SkinFile
{
public:
    // The skin in the regular file at `path`, or nothing when that is no skin.
    [[nodiscard]] static std::optional<SkinFile> read(const QString& path);

    // The skin that `bytes` make, or nothing when they are no skin.
    [[nodiscard]] static std::optional<SkinFile> fromBytes(const QByteArray& bytes);

    // The whole text, without a byte order mark.
    [[nodiscard]] const QString& styleSheet() const { return styleSheet_; }
    // The declared background colour as 0xRRGGBB.
    [[nodiscard]] quint32 background() const { return background_; }

private:
    SkinFile(QString styleSheet, quint32 background)
        : styleSheet_(std::move(styleSheet)), background_(background)
    {}

    QString styleSheet_;
    quint32 background_;
};

} // namespace quorvel
