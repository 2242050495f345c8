#pragma once

#include <QColor>
#include <QList>
#include <QString>

class QWidget;

namespace quorvel {

// Gives the program its look from a skin file and answers the skin's background colour,
// which the program then paints on its own windows, labels and radio buttons.
class SkinEngine
{
public:
    virtual ~SkinEngine() = default;

    // Loads the skin file and restyles the program's windows; `window` is the window the
    // skin is applied from. A file that cannot be loaded is not reported.
    virtual void ApplySkin(const QString& path, QWidget* window) = 0;

    // The background colour of the skin now applied; asked anew at every use.
    [[nodiscard]] virtual QColor GetSkinColor() const = 0;

    // Releases the skin: the windows return to the platform's own look.
    virtual void UnloadSkins() = 0;
};

// Paints `widget`'s background in `colour` (the Window and Base roles, so that a list
// view's items sit on it too); an invalid colour leaves the widget as it is.
// An application style sheet would override a palette alone, so the colour is also set
// as the widget's own style sheet, which wins over the application's; that replaces any
// style sheet the widget had, and leaves its children to the application's skin.
void PaintBackground(QWidget* widget, const QColor& colour);

// The same for several widgets of one window at once: the colour goes into one style sheet
// on `window`, which reaches every widget of the list (the window itself, or widgets inside
// it). Each style sheet set restyles everything below its widget, so one sheet for a whole
// window costs a fraction of one per widget.
//
// When the application's style sheet begins with PaintedBackgroundRule(colour) and every
// widget of the list was marked before that sheet styled it (MarkPaintedBackgrounds, or a
// widget not styled yet), the application's sheet already paints them and `window` gets no
// sheet: setting one would restyle the whole window a second time.
void PaintBackgrounds(QWidget* window, const QList<QWidget*>& widgets, const QColor& colour);

// Marks widgets for the painted-background rule ahead of a skin: a style sheet set after
// the mark paints them, one set before does not until it is set again.
void MarkPaintedBackgrounds(const QList<QWidget*>& widgets);

// The style sheet rule that paints the marked widgets in `colour`; the skin engine puts it
// at the head of the application's sheet, where the skin's own rules follow it.
[[nodiscard]] QString PaintedBackgroundRule(const QColor& colour);

} // namespace quorvel
