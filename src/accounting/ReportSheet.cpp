/*
 * Keeps a report's layout as rows of cells, one cell per column width given at construction, plus
 * each row's own height and a list of merged runs. Cells are reached by row and column. The block
 * formatters each pass a small change to forBlock, which clips the block to the sheet and applies
 * the change to every cell inside.
 */
#include "ReportSheet.h"

#include <algorithm>
#include <numeric>

namespace quorvel {

ReportSheet::ReportSheet(int rowCount, QList<int> columnWidths)
    : columnWidths_(std::move(columnWidths))
{
    for (int row = 0; row < rowCount; ++row)
        appendRow();
}

int ReportSheet::width() const
{
    return std::accumulate(columnWidths_.cbegin(), columnWidths_.cend(), 0);
}

void ReportSheet::appendRow()
{
    // A height of 0 means the row has none of its own. The cell count follows the column widths,
    // so the initializer must fill columnWidths_ before the constructor appends rows.
    rows_.append(Row{0, QList<SheetCell>(columnWidths_.size())});
}

const SheetCell& ReportSheet::cell(int row, int column) const
{
    return rows_.at(row).cells.at(column);
}

SheetCell& ReportSheet::cell(int row, int column)
{
    return rows_[row].cells[column];
}

int ReportSheet::rowHeight(int row) const
{
    const int own = rows_.at(row).height;
    // Any height of 0 or below falls back to the default. For example, setRowHeight(r, 0) makes
    // the row draw at 60 again.
    return own > 0 ? own : DefaultRowHeight;
}

void ReportSheet::setRowHeight(int row, int height)
{
    rows_[row].height = height;
}

void ReportSheet::merge(int row, int firstColumn, int lastColumn)
{
    merges_.append(SheetMerge{row, firstColumn, lastColumn});
}

const SheetMerge* ReportSheet::mergeAt(int row, int column) const
{
    // Merges are searched in the order they were added, and the first one covering the column
    // wins. Overlap is not checked, so a later merge over the same cell is never returned here.
    const auto found =
        std::find_if(merges_.cbegin(), merges_.cend(), [row, column](const SheetMerge& merge) {
            return merge.row == row && column >= merge.firstColumn && column <= merge.lastColumn;
        });
    return found == merges_.cend() ? nullptr : &*found;
}

void ReportSheet::setFixedRows(int count)
{
    // The count is clamped to the rows that exist at the time of the call. On a 5-row sheet, 8
    // stores 5 and -1 stores 0; rows appended later do not raise it.
    fixedRows_ = std::clamp(count, 0, rowCount());
}

template <typename Change>
void ReportSheet::forBlock(int firstRow, int lastRow, int firstColumn, int lastColumn,
                           Change change)
{
    // Both ends are clipped: rows -2…10 on a 4-row sheet visit rows 0…3. A block with first after
    // last, or one wholly outside the sheet, changes nothing.
    for (int row = std::max(firstRow, 0); row <= std::min(lastRow, rowCount() - 1); ++row)
        for (int column = std::max(firstColumn, 0);
             column <= std::min(lastColumn, columnCount() - 1); ++column)
            change(cell(row, column));
}

void ReportSheet::setAlignment(int firstRow, int lastRow, int firstColumn, int lastColumn,
                               Qt::Alignment alignment)
{
    forBlock(firstRow, lastRow, firstColumn, lastColumn,
             [alignment](SheetCell& cell) { cell.alignment = alignment; });
}

void ReportSheet::setBold(int firstRow, int lastRow, int firstColumn, int lastColumn)
{
    forBlock(firstRow, lastRow, firstColumn, lastColumn,
             [](SheetCell& cell) { cell.font.bold = true; });
}

void ReportSheet::setFramed(int firstRow, int lastRow, int firstColumn, int lastColumn)
{
    forBlock(firstRow, lastRow, firstColumn, lastColumn,
             [](SheetCell& cell) { cell.framed = true; });
}

} // namespace quorvel
