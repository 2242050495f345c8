#include "StyleSheetSkinEngine.h"

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QWidget>

namespace quorvel {

namespace {

// Skins are a few kilobytes; anything far larger is not one.
constexpr qint64 MaxSkinBytes = 1024 * 1024;

// Set on every widget that PaintBackground painted; its own style sheet selects on it, so
// that the colour stays on the widget and does not spread to its children.
constexpr const char* PaintedProperty = "quorvelSkinPainted";

std::optional<QString> readUtf8(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(MaxSkinBytes + 1);
    if (bytes.size() > MaxSkinBytes)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Only a QApplication has a style sheet; a test without one still gets the colour.
QApplication* widgetApplication()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance());
}

} // namespace

std::optional<QColor> StyleSheetSkinEngine::declaredBackground(const QString& skinText)
{
    static const QRegularExpression declaration(QStringLiteral(
        R"(^\x{FEFF}?\s*/\*\s*quorvel-skin\s+background\s*:\s*#([0-9A-Fa-f]{6})\s*\*/\s*$)"));
    const qsizetype lineEnd = skinText.indexOf(u'\n');
    const QStringView text(skinText);
    const QStringView firstLine = lineEnd < 0 ? text : text.first(lineEnd);
    const QRegularExpressionMatch match = declaration.match(firstLine);
    if (!match.hasMatch())
        return std::nullopt;
    return QColor::fromRgb(match.capturedView(1).toUInt(nullptr, 16));
}

void StyleSheetSkinEngine::ApplySkin(const QString& path, QWidget* window)
{
    // The style sheet goes to the whole application, so the window it is applied from
    // needs nothing of its own.
    Q_UNUSED(window);
    const std::optional<QString> text = readUtf8(path);
    const std::optional<QColor> colour = text ? declaredBackground(*text) : std::nullopt;
    if (!colour) {
        UnloadSkins();
        return;
    }
    colour_ = *colour;
    if (QApplication* application = widgetApplication())
        application->setStyleSheet(*text);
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
