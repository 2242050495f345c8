#include "UserFileText.h"

#include "platform/Gbk.h"

#include <QByteArrayView>
#include <QList>

namespace quorvel {
namespace {

constexpr QByteArrayView LineEnd("\r\n");

struct Line
{
    qsizetype start = 0; // first byte of the line
    qsizetype size = 0;  // without its CR LF
};

QList<Line> splitLines(const QByteArray& text)
{
    QList<Line> lines;
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype end = text.indexOf(LineEnd, start);
        if (end < 0) {
            lines.append(Line{start, text.size() - start});
            break;
        }
        lines.append(Line{start, end - start});
        start = end + LineEnd.size();
    }
    return lines;
}

QByteArrayView viewOf(const QByteArray& text, const Line& line)
{
    return QByteArrayView(text).sliced(line.start, line.size);
}

bool isBlank(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7F;
}

// No trail byte of GBK is blank (they are 0x40..0xFE without 0x7F), so trimming bytes never
// cuts a character in two.
QByteArrayView trimmed(QByteArrayView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

bool inRange(char c, unsigned char low, unsigned char high)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte >= low && byte <= high;
}

// The length of the character at `at`: a GBK lead byte takes its trail byte along (and the
// four-byte form of the same code page its three), so that a trail byte equal to "A", "["
// or "]" is never taken for that character. A byte that starts no valid sequence stands alone.
qsizetype characterLength(QByteArrayView text, qsizetype at)
{
    if (!inRange(text[at], 0x81, 0xFE))
        return 1;
    const qsizetype left = text.size() - at;
    if (left >= 2 && inRange(text[at + 1], 0x40, 0xFE) && text[at + 1] != '\x7F')
        return 2;
    if (left >= 4 && inRange(text[at + 1], 0x30, 0x39) && inRange(text[at + 2], 0x81, 0xFE) &&
        inRange(text[at + 3], 0x30, 0x39))
        return 4;
    return 1;
}

// Latin letters folded to lower case; bytes inside multi-byte characters stay as they are.
QByteArray foldedLatin(QByteArrayView text)
{
    QByteArray folded = text.toByteArray();
    for (qsizetype at = 0; at < folded.size();) {
        const qsizetype length = characterLength(folded, at);
        if (length == 1 && inRange(folded[at], 'A', 'Z'))
            folded[at] = static_cast<char>(folded[at] - 'A' + 'a');
        at += length;
    }
    return folded;
}

bool isHeader(QByteArrayView line)
{
    const QByteArrayView text = trimmed(line);
    if (text.isEmpty() || text.front() != '[')
        return false;
    qsizetype last = 0;
    for (qsizetype at = 0; at < text.size(); at += characterLength(text, at))
        last = at;
    return last == text.size() - 1 && text[last] == ']';
}

QByteArray declaredName(QByteArrayView line)
{
    QByteArray name;
    name.reserve(line.size());
    for (qsizetype at = 0; at < line.size();) {
        const qsizetype length = characterLength(line, at);
        if (length != 1 || (line[at] != '[' && line[at] != ']'))
            name.append(line.sliced(at, length));
        at += length;
    }
    return trimmed(name).toByteArray();
}

// "[" + N + "]" folded once, compared with each folded line.
class HeaderPattern
{
public:
    explicit HeaderPattern(const QByteArray& section)
    {
        QByteArray header;
        header.append('[').append(section).append(']');
        folded_ = foldedLatin(header);
    }
    [[nodiscard]] bool matches(QByteArrayView line) const
    {
        return line.size() == folded_.size() && foldedLatin(line) == folded_;
    }

private:
    QByteArray folded_;
};

// "=" (0x3D) is never part of a multi-byte character, so a plain byte search finds it.
std::optional<qsizetype> equalsSignOf(QByteArrayView line)
{
    const qsizetype at = line.indexOf('=');
    return at < 0 ? std::nullopt : std::optional<qsizetype>(at);
}

bool isKeyLineFor(QByteArrayView line, QByteArrayView key)
{
    const auto equals = equalsSignOf(line);
    return equals && trimmed(line.first(*equals)) == key;
}

// Index of the first header matching `section`, or -1.
qsizetype findHeader(const QByteArray& text, const QList<Line>& lines, const QByteArray& section)
{
    const HeaderPattern pattern(section);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (pattern.matches(viewOf(text, lines[i])))
            return i;
    }
    return -1;
}

// Index of the line that ends the section whose header is at `header`: the next header, or
// lines.size() when the section runs to the end.
qsizetype sectionEnd(const QByteArray& text, const QList<Line>& lines, qsizetype header)
{
    qsizetype i = header + 1;
    while (i < lines.size() && !isHeader(viewOf(text, lines[i])))
        ++i;
    return i;
}

bool holdsAny(const QString& text, QStringView characters)
{
    for (const QChar c : characters) {
        if (text.contains(c))
            return true;
    }
    return false;
}

} // namespace

QStringList UserFileText::sectionNames() const
{
    QStringList names;
    for (const Line& line : splitLines(bytes_)) {
        const QByteArrayView view = viewOf(bytes_, line);
        if (isHeader(view))
            names.append(Gbk::decode(declaredName(view)));
    }
    return names;
}

QStringList UserFileText::sectionKeys(const QString& section) const
{
    QStringList keys;
    const auto name = Gbk::encode(section);
    if (!name)
        return keys;
    const QList<Line> lines = splitLines(bytes_);
    const qsizetype header = findHeader(bytes_, lines, *name);
    if (header < 0)
        return keys;
    const qsizetype end = sectionEnd(bytes_, lines, header);
    for (qsizetype i = header + 1; i < end; ++i) {
        const QByteArrayView line = viewOf(bytes_, lines[i]);
        if (const auto equals = equalsSignOf(line))
            keys.append(Gbk::decode(trimmed(line.first(*equals)).toByteArray()));
    }
    return keys;
}

std::optional<QString> UserFileText::keyValue(const QString& section, const QString& key) const
{
    const auto name = Gbk::encode(section);
    const auto wantedKey = Gbk::encode(key);
    if (!name || !wantedKey)
        return std::nullopt;
    const QList<Line> lines = splitLines(bytes_);
    const qsizetype header = findHeader(bytes_, lines, *name);
    if (header < 0)
        return std::nullopt;
    const qsizetype end = sectionEnd(bytes_, lines, header);
    for (qsizetype i = header + 1; i < end; ++i) {
        const QByteArrayView line = viewOf(bytes_, lines[i]);
        if (!isKeyLineFor(line, *wantedKey))
            continue;
        // The first matching line decides, even when its value is blank.
        const QByteArrayView value = line.sliced(*equalsSignOf(line) + 1);
        if (trimmed(value).isEmpty())
            return std::nullopt;
        return Gbk::decode(value.toByteArray());
    }
    return std::nullopt;
}

bool UserFileText::writeKeyValue(const QString& section, const QString& key, const QString& value)
{
    const auto name = Gbk::encode(section);
    const auto keyBytes = Gbk::encode(key);
    const auto valueBytes = Gbk::encode(value);
    if (!name || !keyBytes || !valueBytes)
        return false;
    if (trimmed(*name).isEmpty() || trimmed(*keyBytes).isEmpty() || trimmed(*valueBytes).isEmpty())
        return false;
    // Only what reads back as written: the section listed and found under its name, the key
    // found, the line neither split in two nor taken for a header. The characters are looked
    // for in the text, not the bytes, where a trail byte may equal "[" or "]".
    if (holdsAny(section, u"[]\r\n") || trimmed(*name).size() != name->size())
        return false;
    if (holdsAny(key, u"=\r\n") || trimmed(*keyBytes).size() != keyBytes->size())
        return false;
    if (holdsAny(value, u"\r\n"))
        return false;
    QByteArray newLine;
    newLine.append(*keyBytes).append('=').append(*valueBytes);
    if (isHeader(newLine))
        return false;

    QByteArray text = bytes_;
    if (!text.isEmpty() && !text.endsWith(LineEnd))
        text.append(LineEnd);
    const QList<Line> lines = splitLines(text);
    const qsizetype header = findHeader(text, lines, *name);
    if (header < 0) {
        text.append('[').append(*name).append(']').append(LineEnd);
        text.append(newLine).append(LineEnd);
        bytes_ = std::move(text);
        return true;
    }
    const qsizetype end = sectionEnd(text, lines, header);
    for (qsizetype i = header + 1; i < end; ++i) {
        const QByteArrayView line = viewOf(text, lines[i]);
        if (!isKeyLineFor(line, *keyBytes))
            continue;
        // The text before "=" stays exactly as it was, blanks included.
        const qsizetype equals = *equalsSignOf(line);
        text.replace(lines[i].start + equals + 1, lines[i].size - equals - 1, *valueBytes);
        bytes_ = std::move(text);
        return true;
    }
    const qsizetype insertAt = end < lines.size() ? lines[end].start : text.size();
    text.insert(insertAt, newLine.append(LineEnd));
    bytes_ = std::move(text);
    return true;
}

bool UserFileText::deleteSection(const QString& section)
{
    const auto name = Gbk::encode(section);
    if (!name)
        return false;
    const QList<Line> lines = splitLines(bytes_);
    const qsizetype header = findHeader(bytes_, lines, *name);
    if (header < 0)
        return false;
    const qsizetype end = sectionEnd(bytes_, lines, header);
    const qsizetype from = lines[header].start;
    const qsizetype to = end < lines.size() ? lines[end].start : bytes_.size();
    bytes_.remove(from, to - from);
    return true;
}

} // namespace quorvel
