#pragma once

#include "accounting/ReportSheet.h"

#include <QList>
#include <utility>

class QPagedPaintDevice;

namespace quorvel {

// How a sheet falls onto pages: one scale for every page, so that the sheet's width fits
// the page, and the rows after the fixed ones that each page holds below them.
struct SheetPages
{
    double scale = 1;
    QList<std::pair<int, int>> rows; // per page: its first row and the row after its last

    friend bool operator==(const SheetPages&, const SheetPages&) = default;
};

// The pages for a printable area of the given size in tenths of a millimetre. Nothing is
// cut off: a sheet wider than the page is scaled down to the page's width, and further
// when the fixed rows and one row more would not fit on a page; rows that do not fit go
// to further pages, each headed by the fixed rows. A sheet with no further rows still
// has one page.
[[nodiscard]] SheetPages PaginateSheet(const ReportSheet& sheet, double pageWidth,
                                       double pageHeight);

// Draws the sheet onto the device's pages from its first one; false when the device
// could not be painted on or could not start a page.
[[nodiscard]] bool PaintSheet(const ReportSheet& sheet, QPagedPaintDevice& device);

} // namespace quorvel
