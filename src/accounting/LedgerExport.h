#pragma once

#include <QByteArray>

namespace quorvel {

class RecordList;

// The records of the list as a CSV file (see CsvWriter): the six column titles, then one
// line per record with the texts the list shows, amounts exact as shown.
[[nodiscard]] QByteArray LedgerCsv(const RecordList& records);

} // namespace quorvel
