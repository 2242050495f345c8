#pragma once

#include "storage/StoredDateTime.h"

#include <QByteArrayView>
#include <QString>
#include <optional>

struct sqlite3_stmt;

namespace quorvel {

// One record of a bulk read (RecordDatabases::readAllRecords), valid only inside the call
// that receives it. Its columns are the fields asked for, in the order asked.
class RecordRow
{
public:
    explicit RecordRow(sqlite3_stmt* statement) : statement_(statement) {}

    [[nodiscard]] int columnCount() const;
    // A field that holds nothing (a blank record's).
    [[nodiscard]] bool isBlank(int column) const;
    // The field as stored, in UTF-8: a text field's text, a date-time field's text;
    // empty when blank. Valid until the next call on this row.
    [[nodiscard]] QByteArrayView utf8(int column) const;
    [[nodiscard]] QString text(int column) const;
    // A number field's single-precision value; 0 when blank or not a number.
    [[nodiscard]] float single(int column) const;
    // A date-time field read back without a time-zone lookup; nothing when blank or
    // when its text is not in the stored form.
    [[nodiscard]] std::optional<StoredDateTime> dateTime(int column) const;

private:
    sqlite3_stmt* statement_;
};

} // namespace quorvel
