#include "RecordValues.h"

#include "platform/Numbers.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <limits>
#include <sqlite3.h>

namespace quorvel::records {
namespace {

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

QString toStoredText(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
        return Numbers::toText(value.toDouble());
    case QMetaType::Float:
        return Numbers::toTextSingle(value.toFloat());
    case QMetaType::QDateTime:
        return value.toDateTime().toLocalTime().toString(DateTimeFormat);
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
        if (!ok || std::isnan(number))
            number = 0;
    }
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
        const QDateTime parsed = QDateTime::fromString(text, DateTimeFormat);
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
        return sqlite3_bind_text(statement, index, text.constData(), static_cast<int>(text.size()),
                                 SQLITE_STATIC) == SQLITE_OK;
    case Kind::Null:
        break;
    }
    return sqlite3_bind_null(statement, index) == SQLITE_OK;
}

StoredValue storedValue(FieldType type, const QVariant& value)
{
    if (!value.isValid())
        return {};
    switch (type) {
    case FieldType::Single:
        return {StoredValue::Kind::Real, toSingle(value), {}};
    case FieldType::DateTime: {
        const QDateTime dateTime = toDateTime(value);
        if (!dateTime.isValid())
            return {};
        return {StoredValue::Kind::Text, 0,
                dateTime.toLocalTime().toString(DateTimeFormat).toUtf8()};
    }
    case FieldType::Text:
        break;
    }
    return {StoredValue::Kind::Text, 0, toStoredText(value).toUtf8()};
}

QVariant emptyValue(FieldType type)
{
    switch (type) {
    case FieldType::Single:
        return 0.0;
    case FieldType::DateTime:
        return QDateTime();
    case FieldType::Text:
        break;
    }
    return QString();
}

} // namespace quorvel::records
