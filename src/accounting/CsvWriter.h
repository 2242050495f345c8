#pragma once

#include <QByteArray>
#include <QString>

namespace quorvel {

// Text for a CSV file as spreadsheet programs read it: UTF-8 with a byte-order mark, so
// that they read the Chinese, and CR LF line ends.
class CsvWriter
{
public:
    CsvWriter();

    // Room for about this many bytes more, so that a long table is not copied as it grows.
    void reserve(qsizetype bytes);

    // The next field of the line. A field is quoted when it holds a separator, a quote or
    // a line break. A text that a spreadsheet would take for a formula (an operator named
    // "=…" typed by hand) is kept a text by a leading apostrophe; numbers never need it.
    void field(const QString& text, bool number = false);
    void endLine();

    [[nodiscard]] const QByteArray& bytes() const { return csv_; }

private:
    QByteArray csv_;
    bool lineStarted_ = false;
};

} // namespace quorvel
