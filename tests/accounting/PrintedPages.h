#pragma once

#include "Patience.h"

#include <QList>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <optional>

namespace quorvel::test {

// A PDF file as the Poppler tools (poppler-utils) read it: what a printer or a reader
// would show, not what the program thinks it drew.
class PrintedPages
{
public:
    struct Word
    {
        QString text;
        QRectF box; // in points from the page's top left corner
    };

    explicit PrintedPages(QString path) : path_(std::move(path)) {}

    // The tool's standard output, or nothing when it is missing or fails; `error` says why.
    [[nodiscard]] std::optional<QString> run(const QString& tool, QStringList arguments) const
    {
        QProcess process;
        arguments.append(path_);
        if (tool == u"pdftotext")
            arguments.append(QStringLiteral("-"));
        process.start(tool, arguments);
        if (!process.waitForFinished(test::PatienceMs) ||
            process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            error_ = tool +
                     QStringLiteral(" failed (tools/install-deps.sh installs "
                                    "poppler-utils): ") +
                     process.errorString() + u' ' +
                     QString::fromUtf8(process.readAllStandardError());
            return std::nullopt;
        }
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    [[nodiscard]] std::optional<int> pageCount() const
    {
        const std::optional<QString> info = run(QStringLiteral("pdfinfo"), {});
        if (!info)
            return std::nullopt;
        const QRegularExpressionMatch pages =
            QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)$"),
                               QRegularExpression::MultilineOption)
                .match(*info);
        return pages.hasMatch() ? std::optional<int>(pages.captured(1).toInt()) : std::nullopt;
    }

    // The page's text in the order it was drawn.
    [[nodiscard]] std::optional<QString> text(int page) const
    {
        return run(QStringLiteral("pdftotext"),
                   {QStringLiteral("-raw"), QStringLiteral("-f"), QString::number(page),
                    QStringLiteral("-l"), QString::number(page)});
    }

    // The page's size in points and every word on it with its box.
    [[nodiscard]] std::optional<std::pair<QSizeF, QList<Word>>> words(int page) const
    {
        const std::optional<QString> html =
            run(QStringLiteral("pdftotext"),
                {QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(page),
                 QStringLiteral("-l"), QString::number(page)});
        if (!html)
            return std::nullopt;
        const QRegularExpressionMatch size =
            QRegularExpression(QStringLiteral("<page width=\"([\\d.]+)\" height=\"([\\d.]+)\""))
                .match(*html);
        if (!size.hasMatch())
            return std::nullopt;
        QList<Word> found;
        static const QRegularExpression word(
            QStringLiteral("<word xMin=\"([\\d.-]+)\" yMin=\"([\\d.-]+)\" xMax=\"([\\d.-]+)\" "
                           "yMax=\"([\\d.-]+)\">([^<]*)</word>"));
        for (const QRegularExpressionMatch& match : word.globalMatch(*html)) {
            const double left = match.captured(1).toDouble();
            const double top = match.captured(2).toDouble();
            found.append(Word{match.captured(5),
                              QRectF(QPointF(left, top), QPointF(match.captured(3).toDouble(),
                                                                 match.captured(4).toDouble()))});
        }
        return std::pair{QSizeF(size.captured(1).toDouble(), size.captured(2).toDouble()), found};
    }

    [[nodiscard]] const QString& error() const { return error_; }

private:
    QString path_;
    mutable QString error_;
};

// Points in a length of tenths of a millimetre.
inline double pointsOf(int tenths)
{
    return tenths / 254.0 * 72.0;
}

} // namespace quorvel::test
