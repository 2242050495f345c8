#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <Qt>

namespace quorvel {

// A font of the sheet. Sizes are heights in tenths of a millimetre.
struct SheetFont
{
    QStringList families; // the first one installed is used; none: the sheet's plain face
    int size = 0;         // 0: the sheet's default size
    bool bold = false;

    friend bool operator==(const SheetFont&, const SheetFont&) = default;
};

struct SheetCell
{
    QString text;
    SheetFont font;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool framed = false; // all four border lines drawn

    friend bool operator==(const SheetCell&, const SheetCell&) = default;
};

// Cells of one row joined into one, which shows the first cell's text and format.
struct SheetMerge
{
    int row = 0;
    int firstColumn = 0;
    int lastColumn = 0;

    friend bool operator==(const SheetMerge&, const SheetMerge&) = default;
};

// A printable sheet of text cells: the layout a report is made of, kept apart from how it
// is drawn. Rows and columns count from 0; every length is in tenths of a millimetre.
class ReportSheet
{
public:
    // What a row or font left at 0 takes.
    static constexpr int DefaultRowHeight = 60;
    static constexpr int DefaultFontSize = 35;

    ReportSheet(int rowCount, QList<int> columnWidths);

    [[nodiscard]] int rowCount() const { return static_cast<int>(rows_.size()); }
    [[nodiscard]] int columnCount() const { return static_cast<int>(columnWidths_.size()); }
    [[nodiscard]] const QList<int>& columnWidths() const { return columnWidths_; }
    [[nodiscard]] int width() const;

    // A blank row at the end, with the default height.
    void appendRow();

    [[nodiscard]] const SheetCell& cell(int row, int column) const;
    [[nodiscard]] SheetCell& cell(int row, int column);

    // The row's height as drawn: its own, or the default when it has none.
    [[nodiscard]] int rowHeight(int row) const;
    void setRowHeight(int row, int height);

    [[nodiscard]] const QList<SheetMerge>& merges() const { return merges_; }
    void merge(int row, int firstColumn, int lastColumn);
    // The merge that covers the cell, or nothing.
    [[nodiscard]] const SheetMerge* mergeAt(int row, int column) const;

    // The first rows, which head every page the sheet is printed on.
    [[nodiscard]] int fixedRows() const { return fixedRows_; }
    void setFixedRows(int count);

    // Formats over the block of rows first…last and columns first…last; parts of the block
    // outside the sheet are left out.
    void setAlignment(int firstRow, int lastRow, int firstColumn, int lastColumn,
                      Qt::Alignment alignment);
    void setBold(int firstRow, int lastRow, int firstColumn, int lastColumn);
    void setFramed(int firstRow, int lastRow, int firstColumn, int lastColumn);

private:
    struct Row
    {
        int height = 0;
        QList<SheetCell> cells;
    };

    template <typename Change>
    void forBlock(int firstRow, int lastRow, int firstColumn, int lastColumn, Change change);

    QList<int> columnWidths_;
    QList<Row> rows_;
    QList<SheetMerge> merges_;
    int fixedRows_ = 0;
};

} // namespace quorvel
