#include "LedgerExport.h"

#include "accounting/RecordList.h"
#include "platform/AtomicFile.h"

namespace quorvel {
namespace {

// A field quoted when it holds a separator, a quote or a line break. A text that a
// spreadsheet would take for a formula (an operator named "=…" typed by hand) is kept a
// text by a leading apostrophe; amounts are numbers and never need it.
QByteArray csvField(const QString& text, bool number)
{
    QByteArray field = text.toUtf8();
    if (!number && !field.isEmpty() && QByteArrayView("=+-@\t\r").contains(field.front()))
        field.prepend('\'');
    if (field.contains(',') || field.contains('"') || field.contains('\n') ||
        field.contains('\r')) {
        field.replace('"', "\"\"");
        field = '"' + field + '"';
    }
    return field;
}

} // namespace

QByteArray LedgerCsv(const RecordList& records)
{
    QByteArray csv = QByteArrayLiteral("\xEF\xBB\xBF");
    csv.reserve(64 + qsizetype{64} * records.rowCount());
    auto line = [&csv](const auto& textOf) {
        for (int column = 0; column < RecordList::ColumnCount; ++column) {
            if (column > 0)
                csv += ',';
            const bool number = column == RecordList::Amount || column == RecordList::ActualCharge;
            csv += csvField(textOf(column), number);
        }
        csv += "\r\n";
    };
    line([](int column) { return RecordList::titles()[column]; });
    for (int row = 0; row < records.rowCount(); ++row)
        line([&](int column) { return records.text(row, column); });
    return csv;
}

bool ExportLedger(const RecordList& records, const QString& path)
{
    return writeFileAtomically(path, LedgerCsv(records));
}

} // namespace quorvel
