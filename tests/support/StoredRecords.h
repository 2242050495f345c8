#pragma once

#include "TestKeyLimits.h"
#include "platform/Numbers.h"
#include "storage/DatabaseSchemas.h"
#include "storage/RecordDatabases.h"
#include "storage/StoredDateTime.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace quorvel::test {

// The timing database's fields, in the machine table's column order.
using quorvel::TimingFieldNames;

// A database file as the next start reads it: a connection of its own, under the pass
// phrase; each record's named fields as text. A file that does not open reads as one
// record saying so.
// Numbers read as plain decimal text and date-times in their stored form, as the program
// shows them.
inline QList<QStringList> storedRecords(const QString& path, const QByteArray& passPhrase,
                                        const QStringList& fields)
{
    RecordDatabases reader(QuickDatabaseKeyIterations);
    const QString alias = QStringLiteral("check");
    if (!reader.OpenDatabase(path, alias, passPhrase))
        return {{QStringLiteral("does not open")}};
    // The fields' types, as the program's schemas declare them.
    QList<FieldType> types;
    for (const QString& field : fields) {
        FieldType type = FieldType::Text;
        for (const auto* schema :
             {&TimingDatabaseSchema(), &LedgerDatabaseSchema(), &HistoryDatabaseSchema()}) {
            for (const FieldDefinition& definition : *schema) {
                if (definition.name == field)
                    type = definition.type;
            }
        }
        types.append(type);
    }
    QList<QStringList> records;
    const bool read =
        reader.readAllRecords(alias, fields, [&](const RecordDatabases::RecordRow& row) {
            QStringList record;
            for (int column = 0; column < row.columnCount(); ++column) {
                switch (types[column]) {
                case FieldType::Single:
                    record.append(Numbers::toTextSingle(row.single(column)));
                    break;
                case FieldType::DateTime: {
                    const std::optional<StoredDateTime> time = row.dateTime(column);
                    record.append(time ? time->text() : QString());
                    break;
                }
                case FieldType::Text:
                    record.append(row.text(column));
                    break;
                }
            }
            records.append(record);
            return true;
        });
    if (!read)
        records.append({QStringLiteral("does not read")});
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
