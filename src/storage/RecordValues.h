#pragma once

// How a value of a record becomes what the file stores, and back: the conversions of the
// record database facility. Private to storage/.

#include "storage/FieldDefinition.h"

#include <QByteArray>
#include <QStringView>
#include <QVariant>

struct sqlite3_stmt;

namespace quorvel::records {

// A value in the form it is stored in, bound without a copy: the bytes stay owned here.
struct StoredValue
{
    enum class Kind { Null, Real, Text } kind = Kind::Null;
    double real = 0;
    QByteArray text;

    [[nodiscard]] bool bind(sqlite3_stmt* statement, int index) const;
};

// The value converted to the field's type (see RecordDatabases::appendRecord); an invalid
// value, or a date-time that is none, is stored as nothing.
[[nodiscard]] StoredValue storedValue(FieldType type, const QVariant& value);
// Writes the text as UTF-8 at `out`, which has room for 3 bytes per UTF-16 unit, and
// gives the end of what it wrote. An unpaired surrogate becomes U+FFFD, as Qt writes it.
[[nodiscard]] char* appendUtf8(QStringView text, char* out);

} // namespace quorvel::records
