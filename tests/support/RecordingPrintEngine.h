#pragma once

#include "platform/PdfPrintEngine.h"
#include "platform/PrintEngine.h"

#include <QList>

namespace quorvel::test {

// Records every preview asked for and keeps the last one's pages, which a test can write
// into a PDF file to read them back.
class RecordingPrintEngine final : public PrintEngine
{
public:
    void showPreview(const PrintSettings& settings, const PagePainter& paint) override
    {
        previews.append(settings);
        lastPages = paint;
    }

    // The last preview's pages, laid out as it asked; false when there was none or the
    // file could not be written.
    [[nodiscard]] bool writeLastPreview(const QString& path) const
    {
        return lastPages && PdfPrintEngine::writePdf(path, previews.constLast(), lastPages);
    }

    QList<PrintSettings> previews;
    PagePainter lastPages;
};

} // namespace quorvel::test
