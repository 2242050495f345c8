/*
 * Turns the record list into CSV bytes through CsvWriter: a title line, then one line per row
 * built from the same texts the list shows.
 */
#include "LedgerExport.h"

#include "accounting/CsvWriter.h"
#include "accounting/RecordList.h"

namespace quorvel {

QByteArray LedgerCsv(const RecordList& records)
{
    CsvWriter csv;
    // Reserves about 64 bytes per record plus 64 for the title line, so 1,000 records reserve
    // 64,064 bytes.
    csv.reserve(64 + qsizetype{64} * records.rowCount());
    // One lambda writes every line, so the titles and the records get the same column count and
    // the same per-column flag, which is true only for Amount and ActualCharge.
    auto line = [&csv](const auto& textOf) {
        for (int column = 0; column < RecordList::ColumnCount; ++column)
            csv.field(textOf(column),
                      column == RecordList::Amount || column == RecordList::ActualCharge);
        csv.endLine();
    };
    line([](int column) { return RecordList::titles()[column]; });
    for (int row = 0; row < records.rowCount(); ++row)
        line([&](int column) { return records.text(row, column); });
    return csv.bytes();
}

} // namespace quorvel
