/*
 * Lays out a list model as a ReportSheet for printing and hands it to the print engine's preview.
 * The sheet starts with three rows: the title, the operator and date, and the column headings. It
 * then gets one appended row per model row, holding the model's display texts. Column widths come
 * from the caller or from the nine-column default, and the date always takes the last two columns.
 * PrintSheet moves the finished sheet into the paint callback it passes with the page settings.
 */
#include "ListReport.h"

#include "accounting/SheetPainter.h"

#include <QAbstractItemModel>
#include <QDate>
#include <algorithm>

namespace quorvel {
namespace {

// 254 mm in all: wider than a portrait A4 page, which the painter then scales down.
QList<int> nineColumnWidths()
{
    // In tenths of a millimetre: 240+240+140+240+300+300+360+360+360 = 2540.
    return {240, 240, 140, 240, 300, 300, 360, 360, 360};
}
// Rows 0 to 2 are the heading block, and data rows start at row 3, the number of rows the sheet is
// created with.
constexpr int TitleRow = 0;
constexpr int OperatorRow = 1;
constexpr int HeadingRow = 2;
constexpr int FirstDataRow = 3;
// Only the title and heading rows get heights of their own here; the operator row keeps the
// sheet's default height.
constexpr int TitleHeight = 180;
constexpr int HeadingHeight = 80;
constexpr int DataRowHeight = 70;
constexpr int TitleFontSize = 80;
constexpr Qt::Alignment Centred = Qt::AlignCenter;

} // namespace

ReportSheet BuildListSheet(const QAbstractItemModel& list, const QString& title,
                           const QString& operatorLine, const QDate& today)
{
    return BuildListSheet(list, title, operatorLine, today, nineColumnWidths());
}

ReportSheet BuildListSheet(const QAbstractItemModel& list, const QString& title,
                           const QString& operatorLine, const QDate& today,
                           const QList<int>& columnWidths)
{
    // The date of printing takes the last two columns, the operator the others.
    const int lastColumn = static_cast<int>(columnWidths.size()) - 1;
    // With nine columns, the date goes to column 8, its label to column 7, and the operator cell
    // is merged over columns 0 to 6. With three columns the operator merge covers column 0 alone,
    // and std::max keeps the label at column 1 or beyond.
    const int dateColumn = lastColumn;
    const int dateLabelColumn = std::max(1, lastColumn - 1);
    ReportSheet sheet(FirstDataRow, columnWidths);
    sheet.merge(TitleRow, 0, lastColumn);
    sheet.merge(OperatorRow, 0, dateLabelColumn - 1);
    sheet.setRowHeight(TitleRow, TitleHeight);
    sheet.setRowHeight(HeadingRow, HeadingHeight);
    // One call centres all three heading rows; the two operator-row calls then set the operator
    // text to the left and the date label to the right, while the date itself stays centred.
    sheet.setAlignment(TitleRow, HeadingRow, 0, lastColumn, Centred);
    sheet.setAlignment(OperatorRow, OperatorRow, 0, dateLabelColumn - 1,
                       Qt::AlignLeft | Qt::AlignVCenter);
    sheet.setAlignment(OperatorRow, OperatorRow, dateLabelColumn, dateLabelColumn,
                       Qt::AlignRight | Qt::AlignVCenter);

    // A Kai face for the title; Linux has the Arphic one where the Windows one is missing.
    sheet.cell(TitleRow, 0).font.families = {QStringLiteral("楷体_GB2312"),
                                             QStringLiteral("AR PL UKai CN")};
    sheet.cell(TitleRow, 0).font.size = TitleFontSize;
    // Bold covers rows 0 to 2, so the operator line and the date are bold too, not only the title
    // and the headings.
    sheet.setBold(TitleRow, HeadingRow, 0, lastColumn);

    sheet.cell(TitleRow, 0).text = title;
    sheet.cell(OperatorRow, 0).text = operatorLine;
    sheet.cell(OperatorRow, dateLabelColumn).text = QStringLiteral("打印日期：");
    sheet.cell(OperatorRow, dateColumn).text = today.toString(QStringLiteral("yyyy-MM-dd"));

    // A list with fewer columns than the layout leaves the rest empty.
    const int columns = std::min(list.columnCount(), sheet.columnCount());
    for (int column = 0; column < columns; ++column)
        sheet.cell(HeadingRow, column).text =
            list.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    // This is set after the headings are filled and before any data row is appended.
    sheet.setFixedRows(FirstDataRow);

    for (int row = 0; row < list.rowCount(); ++row) {
        // Each appendRow adds the row that FirstDataRow + row then addresses. For an empty list no
        // row is added: lastRow is then the heading row, and the height loop below does not run.
        sheet.appendRow();
        for (int column = 0; column < columns; ++column)
            sheet.cell(FirstDataRow + row, column).text =
                list.index(row, column).data(Qt::DisplayRole).toString();
    }
    const int lastRow = sheet.rowCount() - 1;
    // Frames start at the headings, so the title and operator rows have no borders.
    sheet.setFramed(HeadingRow, lastRow, 0, lastColumn);
    for (int row = FirstDataRow; row <= lastRow; ++row)
        sheet.setRowHeight(row, DataRowHeight);
    sheet.setAlignment(FirstDataRow, lastRow, 0, lastColumn, Centred);
    return sheet;
}

PrintSettings ListReportSettings(PageOrientation orientation)
{
    return PrintSettings{orientation, 200, 150, 200, 220};
}

void PrintListReport(PrintEngine& engine, const QAbstractItemModel& list, const QString& title,
                     const QString& operatorLine, PageOrientation orientation, const QDate& today)
{
    // The sheet is built from the list at this call, so changes to the list after it do not reach
    // the preview.
    PrintSheet(engine, BuildListSheet(list, title, operatorLine, today), orientation);
}

void PrintSheet(PrintEngine& engine, ReportSheet sheet, PageOrientation orientation)
{
    // The painter holds its own copy: the sheet stays in the engine until the next print.
    engine.showPreview(ListReportSettings(orientation),
                       [sheet = std::move(sheet)](QPagedPaintDevice& device) {
                           return PaintSheet(sheet, device);
                       });
}

} // namespace quorvel
