#include "StoredDateTime.h"

namespace quorvel {
namespace {

QString storedForm()
{
    return StoredDateTime::DateForm + u' ' + StoredDateTime::TimeForm;
}

// The number written by `count` digits from `from`; nothing when one of them is no digit.
std::optional<int> digitsAt(QByteArrayView text, qsizetype from, qsizetype count)
{
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

std::optional<StoredDateTime> StoredDateTime::parse(QByteArrayView utf8)
{
    // yyyy-MM-dd HH:mm:ss
    // 0123456789012345678
    if (utf8.size() != 19 || utf8[4] != '-' || utf8[7] != '-' || utf8[10] != ' ' ||
        utf8[13] != ':' || utf8[16] != ':')
        return std::nullopt;
    const auto year = digitsAt(utf8, 0, 4);
    const auto month = digitsAt(utf8, 5, 2);
    const auto day = digitsAt(utf8, 8, 2);
    const auto hour = digitsAt(utf8, 11, 2);
    const auto minute = digitsAt(utf8, 14, 2);
    const auto second = digitsAt(utf8, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second ||
        !QDate::isValid(*year, *month, *day) || !QTime::isValid(*hour, *minute, *second))
        return std::nullopt;
    return StoredDateTime{QDate(*year, *month, *day), QTime(*hour, *minute, *second)};
}

QString StoredDateTime::textOf(const QDateTime& time)
{
    return time.isValid() ? time.toString(storedForm()) : QString();
}

QString StoredDateTime::text() const
{
    return date.toString(DateForm) + u' ' + time.toString(TimeForm);
}

QDateTime StoredDateTime::localOf(QByteArrayView utf8)
{
    if (utf8.isEmpty())
        return {}; // without a parser made for nothing: a record's fact has no start
    if (const std::optional<StoredDateTime> stored = parse(utf8)) {
        // A time the clock skips is left to the parser, as it always was.
        if (QDateTime time(stored->date, stored->time); time.time() == stored->time)
            return time;
    }
    return QDateTime::fromString(QString::fromUtf8(utf8), storedForm());
}

} // namespace quorvel
