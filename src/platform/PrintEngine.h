#pragma once

#include <QPageLayout>
#include <functional>

class QPagedPaintDevice;

namespace quorvel {

// The two page orientations, numbered as the print settings have always stored them.
enum class PageOrientation { Landscape = 0, Portrait = 1 };

// What the program asks of the page before a print. Margins in tenths of a millimetre.
struct PrintSettings
{
    PageOrientation orientation = PageOrientation::Landscape;
    int leftMargin = 230;
    int topMargin = 230;
    int rightMargin = 230;
    int bottomMargin = 230;

    friend bool operator==(const PrintSettings&, const PrintSettings&) = default;
};

// The page the settings describe: A4, the café's usual paper, turned and with margins as
// asked.
[[nodiscard]] QPageLayout PageLayoutOf(const PrintSettings& settings);

// Draws every page of a document onto the device, starting on its first page, and
// says whether it could. It may be called more than once: a preview draws again whenever
// the operator changes the page.
using PagePainter = std::function<bool(QPagedPaintDevice& device)>;

// Printing goes through here, so that tests can see what would be printed without a
// dialog or a printer.
class PrintEngine
{
public:
    virtual ~PrintEngine() = default;

    // Lays the pages out as the settings say and shows what `paint` draws in a print
    // preview, from which the operator prints on any printer or into a PDF file. Returns
    // when the preview is closed, printed or not.
    virtual void showPreview(const PrintSettings& settings, const PagePainter& paint) = 0;
};

} // namespace quorvel
