#pragma once

#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <QTime>
#include <optional>

namespace quorvel {

// A date-time field as the record databases store it: the text "yyyy-MM-dd HH:mm:ss" of a
// local wall-clock time. Read back as the date and the time of day it names, with no
// time-zone lookup, so that reading a year of records costs no call into the system's
// zone data, and the text shown is the text stored.
struct StoredDateTime
{
    QDate date;
    QTime time;

    // The stored form exactly, digits where it has digits, naming a real date and time;
    // nothing for any other text (a field edited by hand).
    [[nodiscard]] static std::optional<StoredDateTime> parse(QByteArrayView utf8);
    // Back to the stored form: parse(text()) gives the same date-time.
    [[nodiscard]] QString text() const;

    friend bool operator==(const StoredDateTime&, const StoredDateTime&) = default;
};

} // namespace quorvel
