/*
 * Builds SQL text from the declared columns in their order; each builder joins names with ", " and
 * puts no separator before the first column it keeps.
 */
#include "SqlTable.h"

namespace quorvel::records {

QByteArray SqlTable::definition(const QByteArray& schema) const
{
    // An empty schema gives the bare name, for the connection's main file; schema "h" gives
    // "h.name".
    QByteArray text = (schema.isEmpty() ? name_ : in(schema)) + '(';
    for (qsizetype i = 0; i < columns_.size(); ++i)
        text += (i ? ", " : "") + columns_[i].name + ' ' + columns_[i].type;
    return text + ')';
}

QByteArray SqlTable::create(const QByteArray& schema) const
{
    return "CREATE TABLE " + definition(schema);
}

QByteArray SqlTable::createIfMissing(const QByteArray& schema) const
{
    return "CREATE TABLE IF NOT EXISTS " + definition(schema);
}

QByteArray SqlTable::columns(const QList<QByteArray>& leftOut) const
{
    QByteArray text;
    for (const SqlColumn& column : columns_) {
        // Columns are left out by exact name; with every column left out the text is empty.
        if (!leftOut.contains(column.name))
            text += (text.isEmpty() ? "" : ", ") + column.name;
    }
    return text;
}

QByteArray SqlTable::insert(const QByteArray& schema, const QList<QByteArray>& leftOut) const
{
    QByteArray values;
    for (const SqlColumn& column : columns_) {
        if (!leftOut.contains(column.name))
            values += (values.isEmpty() ? ":" : ", :") + column.name;
    }
    return "INSERT INTO " + in(schema) + '(' + columns(leftOut) + ") VALUES(" + values + ')';
}

QByteArray SqlTable::select(const QByteArray& schema) const
{
    return "SELECT " + columns() + " FROM " + in(schema);
}

} // namespace quorvel::records
