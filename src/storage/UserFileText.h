#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace quorvel {

// The deciphered content of the operator file: INI-like GBK text of CR LF lines, read and
// edited line by line. Kept apart from the enciphered container so that the line rules can
// be tested and fuzzed alone.
//
// The rules, as the file has always been read:
// - A header is a line whose first and last characters, once blanks (spaces, tabs, control
//   characters) are removed at both ends, are "[" and "]". Headers end the section before.
// - A header matches section N when the line as it stands (untrimmed) equals "[" + N + "]",
//   Latin letters compared without regard to case. N is used as given, not trimmed.
// - A header's listed name is the line with every "[" and "]" removed, then trimmed.
// - A line of a section that holds "=" is a key line: its key is the text before the first
//   "=", trimmed, compared exactly; its value is everything after the first "=". A blank
//   value counts as missing.
// - The first matching header and, in a section, the first matching key line win.
//
// The text is GBK: a trail byte may equal an ASCII letter, "[" or "]", so the line is taken
// character by character and such a byte is never folded or taken for a bracket.
//
// Lines end only at CR LF; a lone CR or LF is an ordinary byte of its line. A last line
// without CR LF is read as a line and gains its CR LF with the next successful edit.
class UserFileText
{
public:
    UserFileText() = default;
    explicit UserFileText(QByteArray bytes) : bytes_(std::move(bytes)) {}

    [[nodiscard]] const QByteArray& bytes() const { return bytes_; }

    // The listed names of all headers, in file order.
    [[nodiscard]] QStringList sectionNames() const;
    // The keys of the section's key lines in file order; empty when the section is missing.
    [[nodiscard]] QStringList sectionKeys(const QString& section) const;
    // The key's value as it stands (not trimmed); nothing when the section or the key is
    // missing or the value is blank.
    [[nodiscard]] std::optional<QString> keyValue(const QString& section, const QString& key) const;

    // Replaces the first matching key line in place, keeping the text before its "=" as it
    // was; otherwise adds the line at the end of the section, or a new section at the end.
    // Refused (false, text untouched) when section, key or value is blank, when GBK cannot
    // hold one of them, or when the line written could not be read back as written:
    // a section name holding "[", "]", CR or LF or with blanks at its ends; a key holding "=",
    // CR or LF or with blanks at its ends; a value holding CR or LF; a key line that would
    // read as a header.
    [[nodiscard]] bool writeKeyValue(const QString& section, const QString& key,
                                     const QString& value);

    // Removes the first matching header and every line up to the next header or the end;
    // false (text untouched) when no header matches.
    [[nodiscard]] bool deleteSection(const QString& section);

private:
    QByteArray bytes_;
};

} // namespace quorvel
