#include "StyleSheetSkinEngine.h"

#include "platform/SkinFile.h"

#include <QApplication>
#include <QWidget>

namespace quorvel {

namespace {

// Set on every widget that PaintBackground painted; its own style sheet selects on it, so
// that the colour stays on the widget and does not spread to its children.
constexpr const char* PaintedProperty = "quorvelSkinPainted";

// Only a QApplication has a style sheet; a test without one still gets the colour.
QApplication* widgetApplication()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance());
}

} // namespace

void StyleSheetSkinEngine::ApplySkin(const QString& path, QWidget* window)
{
    // The style sheet goes to the whole application, so the window it is applied from
    // needs nothing of its own.
    Q_UNUSED(window);
    const std::optional<SkinFile> skin = SkinFile::read(path);
    if (!skin) {
        UnloadSkins();
        return;
    }
    colour_ = QColor::fromRgb(skin->background());
    if (QApplication* application = widgetApplication())
        application->setStyleSheet(skin->styleSheet());
}

QColor StyleSheetSkinEngine::GetSkinColor() const
{
    return colour_;
}

void StyleSheetSkinEngine::UnloadSkins()
{
    colour_ = QColor();
    if (QApplication* application = widgetApplication())
        application->setStyleSheet(QString());
}

void PaintBackground(QWidget* widget, const QColor& colour)
{
    PaintBackgrounds(widget, {widget}, colour);
}

void PaintBackgrounds(QWidget* window, std::initializer_list<QWidget*> widgets,
                      const QColor& colour)
{
    if (window == nullptr || !colour.isValid())
        return;
    for (QWidget* widget : widgets) {
        if (widget == nullptr)
            continue;
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, colour);
        palette.setColor(QPalette::Base, colour);
        widget->setPalette(palette);
        widget->setAutoFillBackground(true);
        // A plain QWidget paints a style-sheet background only with this attribute.
        widget->setAttribute(Qt::WA_StyledBackground, true);
        widget->setProperty(PaintedProperty, true);
    }
    const QString name =
        colour.alpha() == 255 ? colour.name(QColor::HexRgb) : colour.name(QColor::HexArgb);
    window->setStyleSheet(QStringLiteral("*[%1=\"true\"] { background-color: %2; }")
                              .arg(QLatin1String(PaintedProperty), name));
}

} // namespace quorvel
