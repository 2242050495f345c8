/*
 * Writes the previewed pages into a PDF file, using the page layout taken from the settings, and
 * reports whether that worked.
 */
#include "PdfPrintEngine.h"

#include <QFile>
#include <QPdfWriter>

namespace quorvel {

void PdfPrintEngine::showPreview(const PrintSettings& settings, const PagePainter& paint)
{
    // Nothing is shown; the result is kept for written().
    written_ = writePdf(path_, settings, paint);
}

bool PdfPrintEngine::writePdf(const QString& path, const PrintSettings& settings,
                              const PagePainter& paint)
{
    bool painted = false;
    {
        // The writer finishes the file when it goes.
        QPdfWriter writer(path);
        writer.setCreator(QStringLiteral("Quorvel"));
        if (!writer.setPageLayout(PageLayoutOf(settings)))
            return false;
        painted = paint(writer);
    }
    // Succeeds only when the painter succeeded and the finished file is not empty.
    return painted && QFile(path).size() > 0;
}

} // namespace quorvel
