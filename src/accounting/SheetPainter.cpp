#include "SheetPainter.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QPagedPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace quorvel {
namespace {

// Room between a cell's border and its text.
constexpr int CellPadding = 10;
constexpr int BorderWidth = 2;
// A text too long for its cell is wrapped and shrunk rather than cut, down to this size.
constexpr int SmallestFontSize = 10;
// Binary noise in page sizes must not push a row that fits onto the next page.
constexpr double Tolerance = 1e-6;

// The printout's face, for cells that name none and after the faces a cell names. A PDF
// names each glyph by the character its font's map gives it, the lowest one where several
// share the glyph. Noto Sans CJK, the screen's face, gives the Kangxi radicals the glyphs
// of 日, 用, 金, 一, 人…, so a PDF printed in it reads "⽇期" and a search for 日期 finds
// nothing. This sans face (Debian's fonts-wqy-microhei) gives every ideograph its own
// glyph and looks much the same on paper.
constexpr const char16_t* PrintoutFace = u"WenQuanYi Micro Hei";

int fixedHeight(const ReportSheet& sheet)
{
    int height = 0;
    for (int row = 0; row < sheet.fixedRows(); ++row)
        height += sheet.rowHeight(row);
    return height;
}

int tallestFurtherRow(const ReportSheet& sheet)
{
    int tallest = 0;
    for (int row = sheet.fixedRows(); row < sheet.rowCount(); ++row)
        tallest = std::max(tallest, sheet.rowHeight(row));
    return tallest;
}

// Draws cells in device pixels: lengths of the sheet times `dotsX` or `dotsY`.
class CellPainter
{
public:
    CellPainter(QPainter& painter, double dotsX, double dotsY)
        : painter_(painter), dotsX_(dotsX), dotsY_(dotsY)
    {}

    void paintRow(const ReportSheet& sheet, int row, int top)
    {
        int left = 0;
        for (int column = 0; column < sheet.columnCount();) {
            const SheetMerge* merge = sheet.mergeAt(row, column);
            const int last = merge != nullptr ? merge->lastColumn : column;
            int width = 0;
            for (int covered = column; covered <= last && covered < sheet.columnCount(); ++covered)
                width += sheet.columnWidths().at(covered);
            paintCell(sheet.cell(row, column), QRectF(left * dotsX_, top * dotsY_, width * dotsX_,
                                                      sheet.rowHeight(row) * dotsY_));
            left += width;
            column = last + 1;
        }
    }

private:
    void paintCell(const SheetCell& cell, const QRectF& box)
    {
        if (cell.framed) {
            painter_.setPen(QPen(Qt::black, BorderWidth * dotsY_));
            painter_.setBrush(Qt::NoBrush);
            painter_.drawRect(box);
        }
        if (cell.text.isEmpty())
            return;
        const QRectF inner = box.adjusted(CellPadding * dotsX_, 0, -CellPadding * dotsX_, 0);
        QFont font(family(cell.font));
        font.setHintingPreference(QFont::PreferNoHinting);
        font.setBold(cell.font.bold);
        int size = cell.font.size > 0 ? cell.font.size : ReportSheet::DefaultFontSize;
        const int alignment = static_cast<int>(cell.alignment);
        int flags = alignment;
        for (;;) {
            font.setPixelSize(std::max(1, static_cast<int>(std::lround(size * dotsY_))));
            painter_.setFont(font);
            // One line, else lines broken between words, else anywhere; then smaller.
            bool fits = false;
            for (const int wrap : {0, int(Qt::TextWordWrap), int(Qt::TextWrapAnywhere)}) {
                flags = alignment | wrap;
                const QRectF needed = painter_.boundingRect(inner, flags, cell.text);
                if (needed.width() <= inner.width() + 0.5) {
                    fits = needed.height() <= inner.height() + 0.5;
                    break;
                }
            }
            if (fits || size <= SmallestFontSize)
                break;
            size = std::max(SmallestFontSize, size * 9 / 10);
        }
        painter_.setPen(Qt::black);
        painter_.drawText(inner, flags, cell.text);
    }

    // The first installed face of the font's list, else the printout's face, else the
    // program's own face.
    QString family(const SheetFont& font)
    {
        for (const QString& wanted :
             font.families + QStringList{QString::fromUtf16(PrintoutFace)}) {
            const auto known = installed_.constFind(wanted);
            const bool present = known != installed_.cend()
                                     ? *known
                                     : *installed_.insert(wanted, QFontDatabase::hasFamily(wanted));
            if (present)
                return wanted;
        }
        return QGuiApplication::font().family();
    }

    QPainter& painter_;
    double dotsX_;
    double dotsY_;
    QHash<QString, bool> installed_;
};

} // namespace

SheetPages PaginateSheet(const ReportSheet& sheet, double pageWidth, double pageHeight)
{
    SheetPages pages;
    if (pageWidth <= 0 || pageHeight <= 0) { // no page to fit: everything on one
        pages.rows.append({sheet.fixedRows(), sheet.rowCount()});
        return pages;
    }
    const int width = sheet.width();
    if (width > pageWidth)
        pages.scale = pageWidth / width;
    const int fixed = fixedHeight(sheet);
    const int leastPage = fixed + tallestFurtherRow(sheet);
    if (leastPage * pages.scale > pageHeight)
        pages.scale = pageHeight / leastPage;

    const double room = pageHeight / pages.scale - fixed + Tolerance;
    int first = sheet.fixedRows();
    while (first < sheet.rowCount() || pages.rows.isEmpty()) {
        int end = first;
        double used = 0;
        // Every page takes at least one row, so that the pages always come to an end.
        while (end < sheet.rowCount() && (end == first || used + sheet.rowHeight(end) <= room))
            used += sheet.rowHeight(end++);
        pages.rows.append({first, end});
        first = end;
    }
    return pages;
}

bool PaintSheet(const ReportSheet& sheet, QPagedPaintDevice& device)
{
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    painter.setRenderHint(QPainter::Antialiasing);
    // Device pixels per tenth of a millimetre.
    const double dotsX = device.logicalDpiX() / 254.0;
    const double dotsY = device.logicalDpiY() / 254.0;
    const SheetPages pages = PaginateSheet(sheet, device.width() / dotsX, device.height() / dotsY);
    CellPainter cells(painter, dotsX * pages.scale, dotsY * pages.scale);
    for (qsizetype page = 0; page < pages.rows.size(); ++page) {
        if (page > 0 && !device.newPage())
            return false;
        int top = 0;
        for (int row = 0; row < sheet.fixedRows(); ++row) {
            cells.paintRow(sheet, row, top);
            top += sheet.rowHeight(row);
        }
        for (int row = pages.rows.at(page).first; row < pages.rows.at(page).second; ++row) {
            cells.paintRow(sheet, row, top);
            top += sheet.rowHeight(row);
        }
    }
    return painter.end();
}

} // namespace quorvel
