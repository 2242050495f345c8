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
    // The painted-background rule rides in the same sheet, so that the main window, marked
    // beforehand, is styled once and needs no sheet of its own.
    if (QApplication* application = widgetApplication())
        application->setStyleSheet(PaintedBackgroundRule(colour_) + u'\n' + skin->styleSheet());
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

void MarkPaintedBackgrounds(const QList<QWidget*>& widgets)
{
    for (QWidget* widget : widgets) {
        if (widget != nullptr)
            widget->setProperty(PaintedProperty, true);
    }
}

QString PaintedBackgroundRule(const QColor& colour)
{
    const QString name =
        colour.alpha() == 255 ? colour.name(QColor::HexRgb) : colour.name(QColor::HexArgb);
    // In the application's sheet the rule must still beat the skin's own rules for these
    // widgets, as a sheet of the window's own did: the attribute named four times outranks
    // any rule of a type with a state or two ("QRadioButton:checked:hover").
    const QString marked = QStringLiteral("[%1=\"true\"]").arg(QLatin1String(PaintedProperty));
    return u'*' + marked.repeated(4) + QStringLiteral(" { background-color: ") + name +
           QStringLiteral("; }");
}

void PaintBackgrounds(QWidget* window, const QList<QWidget*>& widgets, const QColor& colour)
{
    if (window == nullptr || !colour.isValid())
        return;
    // A widget styled before its mark would keep its old look until styled again.
    bool styledMarked = true;
    for (QWidget* widget : widgets) {
        if (widget == nullptr)
            continue;
        if (widget->testAttribute(Qt::WA_WState_Polished) &&
            !widget->property(PaintedProperty).toBool())
            styledMarked = false;
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, colour);
        palette.setColor(QPalette::Base, colour);
        widget->setPalette(palette);
        widget->setAutoFillBackground(true);
        // A plain QWidget paints a style-sheet background only with this attribute.
        widget->setAttribute(Qt::WA_StyledBackground, true);
        widget->setProperty(PaintedProperty, true);
    }
    const QString rule = PaintedBackgroundRule(colour);
    const QApplication* application = widgetApplication();
    if (styledMarked && window->styleSheet().isEmpty() && application &&
        application->styleSheet().startsWith(rule))
        return;
    window->setStyleSheet(rule);
}

} // namespace quorvel
