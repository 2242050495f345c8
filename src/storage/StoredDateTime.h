#pragma once

#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QTime>
#include <optional>

namespace quorvel {

// A date-time field as the record databases store it: the text "yyyy-MM-dd HH:mm:ss" of a
// local wall-clock time. Read back as the date and the time of day it names, with no
// time-zone lookup, so that reading a year of records costs no call into the system's
// zone data, and the text shown is the text stored.
struct StoredDateTime
{
    // The stored form's two parts, a blank between them: the one place it is written.
    static constexpr QStringView DateForm = u"yyyy-MM-dd";
    static constexpr QStringView TimeForm = u"HH:mm:ss";

    QDate date;
    QTime time;

    // The stored form of a date-time, as its date and time of day read; empty for none.
    [[nodiscard]] static QString textOf(const QDateTime& time);

    // The stored form exactly, digits where it has digits, naming a real date and time;
    // nothing for any other text (a field edited by hand).
    [[nodiscard]] static std::optional<StoredDateTime> parse(QByteArrayView utf8);
    // Back to the stored form: parse(text()) gives the same date-time.
    [[nodiscard]] QString text() const;
    // The local date-time a stored text names. The stored form is read without Qt's parser,
    // which costs microseconds a call, too much for years of entries or a full outbox; any
    // other text, and a time the clock skips, is left to the parser; empty text is invalid.
    [[nodiscard]] static QDateTime localOf(QByteArrayView utf8);

    friend bool operator==(const StoredDateTime&, const StoredDateTime&) = default;
};

} // namespace quorvel
