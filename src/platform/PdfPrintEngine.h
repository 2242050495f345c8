#pragma once

#include "PrintEngine.h"

#include <QString>

namespace quorvel {

// Writes what would be previewed straight into a PDF file, without a dialog: for tests,
// and for anyone who wants the pages as a file.
class PdfPrintEngine final : public PrintEngine
{
public:
    explicit PdfPrintEngine(QString path) : path_(std::move(path)) {}

    // Writes the file; whether it worked is `written()`.
    void showPreview(const PrintSettings& settings, const PagePainter& paint) override;

    // The pages went whole into the file at the last preview.
    [[nodiscard]] bool written() const { return written_; }
    [[nodiscard]] const QString& path() const { return path_; }

    // Writes the pages into `path`; false when the file could not be made or the pages
    // not drawn.
    [[nodiscard]] static bool writePdf(const QString& path, const PrintSettings& settings,
                                       const PagePainter& paint);

private:
    QString path_;
    bool written_ = false;
};

} // namespace quorvel
