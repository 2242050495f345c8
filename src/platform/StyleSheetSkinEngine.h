#pragma once

#include "SkinEngine.h"

#include <optional>

namespace quorvel {

// The skin engine over Qt style sheets.
//
// A skin file ("*.skn") is a UTF-8 Qt style sheet whose first line declares the skin's
// background colour, as six hexadecimal digits:
//
//     /* quorvel-skin background: #d9e6f2 */
//     QMainWindow, QDialog { background-color: #d9e6f2; }
//     ...
//
// The declaration is an ordinary comment, so the whole file is the style sheet. It is set
// on the application, so every window, present and future, takes the look.
//
// A file that cannot be read, is not UTF-8 or lacks the declaration on its first line is
// not a skin: applying it unloads the skin in force (no style sheet, no colour), so the
// program runs unskinned rather than half skinned, and nothing is reported.
class StyleSheetSkinEngine final : public SkinEngine
{
public:
    void ApplySkin(const QString& path, QWidget* window) override;
    [[nodiscard]] QColor GetSkinColor() const override;
    void UnloadSkins() override;

    // The background colour declared by a skin file's text, when it declares one.
    [[nodiscard]] static std::optional<QColor> declaredBackground(const QString& skinText);

private:
    QColor colour_;
};

} // namespace quorvel
