/*
 * Builds CSV text in one buffer that begins with the UTF-8 byte-order mark; commas join fields
 * until endLine closes the line and resets lineStarted_.
 */
#include "CsvWriter.h"

namespace quorvel {

CsvWriter::CsvWriter() : csv_(QByteArrayLiteral("\xEF\xBB\xBF")) {}

void CsvWriter::reserve(qsizetype bytes)
{
    csv_.reserve(csv_.size() + bytes);
}

void CsvWriter::field(const QString& text, bool number)
{
    if (lineStarted_)
        csv_ += ',';
    lineStarted_ = true;
    QByteArray field = text.toUtf8();
    // With number set, "-12.50" is kept as it is; as text, "-x" becomes "'-x".
    if (!number && !field.isEmpty() && QByteArrayView("=+-@\t\r").contains(field.front()))
        field.prepend('\'');
    if (field.contains(',') || field.contains('"') || field.contains('\n') ||
        field.contains('\r')) {
        field.replace('"', "\"\"");
        // For example, a"b is written as "a""b".
        field = '"' + field + '"';
    }
    csv_ += field;
}

void CsvWriter::endLine()
{
    csv_ += "\r\n";
    lineStarted_ = false;
}

} // namespace quorvel
