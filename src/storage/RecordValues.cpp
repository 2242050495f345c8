/*
 * Turns a record's values into the form the SQLite file stores, and writes UTF-16 text as UTF-8.
 * storedValue picks the stored kind from the field's type. Single fields become a real rounded to
 * float. DateTime fields become local-time text through StoredDateTime. Any other value becomes
 * UTF-8 text. The StoredValue keeps those bytes, and bind hands them to the statement without a
 * copy.
 */
#include "RecordValues.h"

#include "platform/Numbers.h"
#include "storage/StoredDateTime.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <limits>
#include <sqlite3.h>

namespace quorvel::records {
namespace {

// These are the integer-like types whose value toStoredText writes through toLongLong. Double and
// Float are matched before this is asked.
bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

// Unsigned 64-bit values go through toULongLong, so values above the signed range keep their
// digits. Other integers go through toLongLong, and non-numbers take QVariant's own text.
QString toStoredText(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
        return Numbers::toText(value.toDouble());
    case QMetaType::Float:
        return Numbers::toTextSingle(value.toFloat());
    case QMetaType::QDateTime:
        return StoredDateTime::textOf(value.toDateTime().toLocalTime());
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        return QString::number(value.toULongLong());
    default:
        return isNumber(value) ? QString::number(value.toLongLong()) : value.toString();
    }
}

// The value a single-precision field holds: rounded to float, within float's range.
double toSingle(const QVariant& value)
{
    double number = 0;
    if (value.typeId() == QMetaType::QString) {
        number = Numbers::toNumber(value.toString());
    } else {
        bool ok = false;
        number = value.toDouble(&ok);
        // A value that does not convert, or is NaN, is stored as 0.
        if (!ok || std::isnan(number))
            number = 0;
    }
    // Clamping before the narrowing keeps the cast in float's range. For example, 1e40 is stored
    // as float's largest value.
    constexpr double largest = std::numeric_limits<float>::max();
    return static_cast<double>(static_cast<float>(std::clamp(number, -largest, largest)));
}

QDateTime toDateTime(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return value.toDateTime();
    case QMetaType::QDate:
        return value.toDate().startOfDay();
    default: {
        const QString text = value.toString().trimmed();
        const QDateTime parsed = StoredDateTime::localOf(text.toUtf8());
        // The stored text form is tried first, then ISO 8601. When neither parses, the result is
        // invalid.
        return parsed.isValid() ? parsed : QDateTime::fromString(text, Qt::ISODate);
    }
    }
}

} // namespace

bool StoredValue::bind(sqlite3_stmt* statement, int index) const
{
    switch (kind) {
    case Kind::Real:
        return sqlite3_bind_double(statement, index, real) == SQLITE_OK;
    case Kind::Text:
        // SQLITE_STATIC makes SQLite read `text` in place. This StoredValue must therefore stay
        // alive and unchanged until the statement is reset or rebound.
        return sqlite3_bind_text(statement, index, text.constData(), static_cast<int>(text.size()),
                                 SQLITE_STATIC) == SQLITE_OK;
    case Kind::Null:
        break;
    }
    // The Null kind falls out of the switch and binds NULL.
    return sqlite3_bind_null(statement, index) == SQLITE_OK;
}

StoredValue storedValue(FieldType type, const QVariant& value)
{
    // An invalid QVariant is stored as NULL whatever the field's type.
    if (!value.isValid())
        return {};
    switch (type) {
    case FieldType::Single:
        return {StoredValue::Kind::Real, toSingle(value), {}};
    case FieldType::DateTime: {
        const QDateTime dateTime = toDateTime(value);
        // A value that yields no valid date-time is stored as NULL rather than as its text.
        if (!dateTime.isValid())
            return {};
        return {StoredValue::Kind::Text, 0,
                StoredDateTime::textOf(dateTime.toLocalTime()).toUtf8()};
    }
    case FieldType::Text:
        break;
    }
    return {StoredValue::Kind::Text, 0, toStoredText(value).toUtf8()};
}

char* appendUtf8(QStringView text, char* out)
{
    auto* bytes = reinterpret_cast<unsigned char*>(out);
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        // Worked example: U+00E9 is below 0x800. It becomes 0xc0|(0xE9>>6) = 0xC3, then
        // 0x80|(0xE9&0x3f) = 0xA9.
        char32_t unit = text[i].unicode();
        if (unit < 0x80) {
            *bytes++ = static_cast<unsigned char>(unit);
            continue;
        }
        if (unit < 0x800) {
            *bytes++ = static_cast<unsigned char>(0xc0 | (unit >> 6));
            *bytes++ = static_cast<unsigned char>(0x80 | (unit & 0x3f));
            continue;
        }
        // The pair consumes two units, so `i` advances past the low surrogate.
        if (QChar::isHighSurrogate(unit) && i + 1 < size && text[i + 1].isLowSurrogate()) {
            // Four bytes for the two units of the pair: within the room of six.
            const char32_t code =
                QChar::surrogateToUcs4(static_cast<char16_t>(unit), text[++i].unicode());
            *bytes++ = static_cast<unsigned char>(0xf0 | (code >> 18));
            *bytes++ = static_cast<unsigned char>(0x80 | ((code >> 12) & 0x3f));
            *bytes++ = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3f));
            *bytes++ = static_cast<unsigned char>(0x80 | (code & 0x3f));
            continue;
        }
        // A lone high or low surrogate becomes U+FFFD, written as EF BF BD.
        if (QChar::isSurrogate(unit))
            unit = 0xfffd;
        *bytes++ = static_cast<unsigned char>(0xe0 | (unit >> 12));
        *bytes++ = static_cast<unsigned char>(0x80 | ((unit >> 6) & 0x3f));
        *bytes++ = static_cast<unsigned char>(0x80 | (unit & 0x3f));
    }
    return reinterpret_cast<char*>(bytes);
}

} // namespace quorvel::records
