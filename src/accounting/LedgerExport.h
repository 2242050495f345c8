#pragma once

#include <QByteArray>
#include <QString>

namespace quorvel {

class RecordList;

// The records of the list as a CSV file: UTF-8 with a byte-order mark, so that spreadsheet
// programs read the Chinese; CR LF line ends; the six column titles, then one line per
// record with the texts the list shows, amounts exact as shown.
[[nodiscard]] QByteArray LedgerCsv(const RecordList& records);

// Writes LedgerCsv to the file whole or not at all: a failure leaves no new file and an
// old one as it was.
[[nodiscard]] bool ExportLedger(const RecordList& records, const QString& path);

} // namespace quorvel
