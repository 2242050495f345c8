#pragma once

#include "TestKeyLimits.h"
#include "storage/DatabaseSchemas.h"
#include "storage/RecordDatabases.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace quorvel::test {

// The timing database's fields, in the machine table's column order.
using quorvel::TimingFieldNames;

// A database file as the next start reads it: a connection of its own, under the pass
// phrase; each record's named fields as text. A file that does not open reads as one
// record saying so.
inline QList<QStringList> storedRecords(const QString& path, const QByteArray& passPhrase,
                                        const QStringList& fields)
{
    RecordDatabases reader(QuickDatabaseKeyIterations);
    if (!reader.OpenDatabase(path, QStringLiteral("check"), passPhrase))
        return {{QStringLiteral("does not open")}};
    QList<QStringList> records;
    for (int i = 0; i < reader.RecordCount(); ++i) {
        QStringList record;
        for (const QString& field : fields)
            record.append(reader.readText(field));
        records.append(record);
        reader.SkipRecords();
    }
    return records;
}

// The records as one text, a line each, for comparing and for a readable failure.
inline QString describeRecords(const QList<QStringList>& records)
{
    QStringList lines;
    for (const QStringList& record : records)
        lines.append(record.join(QLatin1Char('|')));
    return lines.join(QLatin1Char('\n'));
}

} // namespace quorvel::test
