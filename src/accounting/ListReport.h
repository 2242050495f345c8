#pragma once

#include "accounting/ReportSheet.h"
#include "platform/PrintEngine.h"

#include <QString>

class QAbstractItemModel;
class QDate;

namespace quorvel {

// The printout of a list of nine columns (the machine table): a title over the whole
// width, the operator and the date of printing, the list's column titles, and one row
// per list row with its cell texts. The first three rows head every page.
[[nodiscard]] ReportSheet BuildListSheet(const QAbstractItemModel& list, const QString& title,
                                         const QString& operatorLine, const QDate& today);
// The same for a list of any number of columns (at least three), of these widths in tenths
// of a millimetre: the date of printing over the last two columns.
[[nodiscard]] ReportSheet BuildListSheet(const QAbstractItemModel& list, const QString& title,
                                         const QString& operatorLine, const QDate& today,
                                         const QList<int>& columnWidths);

// The page such a printout asks for: the orientation chosen, fixed margins.
[[nodiscard]] PrintSettings ListReportSettings(PageOrientation orientation);

// Builds the sheet from the list as it is now and shows it in the engine's preview.
void PrintListReport(PrintEngine& engine, const QAbstractItemModel& list, const QString& title,
                     const QString& operatorLine, PageOrientation orientation, const QDate& today);

// Shows a sheet already built in the engine's preview, on the page of a list's printout.
void PrintSheet(PrintEngine& engine, ReportSheet sheet, PageOrientation orientation);

} // namespace quorvel
