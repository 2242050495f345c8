#pragma once

#include "SkinEngine.h"

namespace quorvel {

// The skin engine over Qt style sheets.
//
// A skin file ("*.skn", read by SkinFile) is a UTF-8 Qt style sheet whose first line
// declares the skin's background colour. The whole file is set on the application, so
// every window, present and future, takes the look.
//
// A file that is no skin unloads the skin in force (no style sheet, no colour), so the
// program runs unskinned rather than half skinned, and nothing is reported here: the
// settings dialog checks a picked file before it gets this far.
class StyleSheetSkinEngine final : public SkinEngine
{
public:
    void ApplySkin(const QString& path, QWidget* window) override;
    [[nodiscard]] QColor GetSkinColor() const override;
    void UnloadSkins() override;

private:
    QColor colour_;
};

} // namespace quorvel
