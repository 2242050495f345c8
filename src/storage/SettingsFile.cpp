#include "SettingsFile.h"

#include "platform/AtomicFile.h"
#include "platform/Gbk.h"
#include "platform/Numbers.h"
#include "platform/ProgramFilePath.h"
#include "platform/RegularFile.h"

#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quorvel {
namespace {

// Far beyond any settings file; a larger one is not ours.
constexpr qint64 LargestSettingsFile = 16 * 1024 * 1024;

// A UTF-8 signature that opens the file is no part of its first line.
constexpr const char* Utf8Signature = "\xef\xbb\xbf";

// Where the file's first line starts.
qsizetype firstLineStart(const QByteArray& bytes)
{
    return bytes.startsWith(Utf8Signature) ? 3 : 0;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

// Whether the byte opens a two-byte GBK character. Its trail byte may be "[", "]" or any
// letter, so the structure is looked for character by character, never byte by byte.
bool isLeadByte(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x81 && byte <= 0xFE;
}

// The first `wanted` in bytes [from, to) that is a character of its own, -1 when none is.
qsizetype findCharacter(const QByteArray& bytes, qsizetype from, qsizetype to, char wanted)
{
    for (qsizetype i = from; i < to; ++i) {
        if (bytes[i] == wanted)
            return i;
        if (isLeadByte(bytes[i]))
            ++i;
    }
    return -1;
}

// [start, end) without the blanks around it.
struct Span
{
    qsizetype start = 0;
    qsizetype end = 0;
};

Span trimmed(const QByteArray& bytes, Span span)
{
    while (span.start < span.end && isBlank(bytes[span.start]))
        ++span.start;
    while (span.end > span.start && isBlank(bytes[span.end - 1]))
        --span.end;
    return span;
}

QByteArray textOf(const QByteArray& bytes, Span span)
{
    return bytes.sliced(span.start, span.end - span.start);
}

// One line of the file as the reader sees it.
struct Line
{
    enum class Kind { Other, Section, Setting };
    Kind kind = Kind::Other;
    Span content;       // the line without its line break
    qsizetype next = 0; // where the next line starts
    QByteArray section; // a section line's name, or the section a setting is in
    QByteArray key;     // a setting's key
    Span value;         // a setting's value, without the blanks around it
};

Line readLine(const QByteArray& bytes, qsizetype start, const QByteArray& section)
{
    Line line;
    qsizetype end = start;
    while (end < bytes.size() && !isLineEnd(bytes[end]))
        ++end;
    line.content = {start, end};
    line.next = end;
    if (end < bytes.size())
        line.next += bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n' ? 2 : 1;
    line.section = section;

    const Span text = trimmed(bytes, line.content);
    if (text.start == text.end || bytes[text.start] == ';' || bytes[text.start] == '#')
        return line;
    if (bytes[text.start] == '[') {
        // A "[" without its "]" opens nothing: the lines below stay where they were.
        const qsizetype close = findCharacter(bytes, text.start + 1, text.end, ']');
        if (close >= 0) {
            line.kind = Line::Kind::Section;
            line.section = textOf(bytes, trimmed(bytes, {text.start + 1, close}));
        }
        return line;
    }
    const qsizetype equals = findCharacter(bytes, text.start, text.end, '=');
    if (equals <= text.start)
        return line;
    line.kind = Line::Kind::Setting;
    line.key = textOf(bytes, trimmed(bytes, {text.start, equals}));
    line.value = trimmed(bytes, {equals + 1, text.end});
    return line;
}

std::vector<Line> readLines(const QByteArray& bytes)
{
    std::vector<Line> lines;
    QByteArray section; // settings above the first section line belong to none
    qsizetype start = firstLineStart(bytes);
    while (start < bytes.size()) {
        Line line = readLine(bytes, start, section);
        section = line.section;
        start = line.next;
        lines.push_back(std::move(line));
    }
    return lines;
}

// The line holding the setting, the last one where there are several.
const Line* findSetting(const std::vector<Line>& lines, const QByteArray& section,
                        const QByteArray& key)
{
    const auto found = std::find_if(lines.rbegin(), lines.rend(), [&](const Line& line) {
        return line.kind == Line::Kind::Setting && line.section == section && line.key == key;
    });
    return found == lines.rend() ? nullptr : &*found;
}

std::optional<QString> decodeValue(const QByteArray& bytes)
{
    if (bytes.contains('\0'))
        return std::nullopt;
    return Gbk::decodeStrict(bytes);
}

// Whether every byte of the file is one the reader gives back as it is: GBK text without
// a NUL. Anything else could not survive a read and a write unharmed.
bool isFaithful(const QByteArray& bytes)
{
    const QByteArray text = bytes.sliced(firstLineStart(bytes));
    return !text.contains('\0') && Gbk::decodeStrict(text).has_value();
}

// Whether the file is text in UTF-8 rather than GBK: it holds a character beyond ASCII, and
// the whole decodes as UTF-8. GBK text is hardly ever valid UTF-8, and never when it holds
// one of our section names ("[基本]" begins with a byte that no UTF-8 character begins with).
bool isUtf8Text(const QByteArray& bytes)
{
    const QByteArray text = bytes.sliced(firstLineStart(bytes));
    if (std::all_of(text.cbegin(), text.cend(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return false;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder finds an error only while it decodes, into the text it gives.
    [[maybe_unused]] const QString decoded = decoder(text);
    return !decoder.hasError();
}

// The file's own line break, taken from its first line; CR LF for a new file.
QByteArray lineBreakOf(const QByteArray& bytes)
{
    const qsizetype end =
        std::distance(bytes.cbegin(), std::find_if(bytes.cbegin(), bytes.cend(), isLineEnd));
    if (end >= bytes.size())
        return QByteArrayLiteral("\r\n");
    if (bytes[end] == '\r')
        return end + 1 < bytes.size() && bytes[end + 1] == '\n' ? QByteArrayLiteral("\r\n")
                                                                : QByteArrayLiteral("\r");
    return QByteArrayLiteral("\n");
}

// A name or value the file can hold and give back exactly as it is.
std::optional<QByteArray> storable(const QString& text)
{
    if (text.contains(u'\r') || text.contains(u'\n') || text.contains(QChar(u'\0')))
        return std::nullopt;
    std::optional<QByteArray> bytes = Gbk::encode(text);
    // Encoding and the strict decoding of the reader must agree, or the value would read
    // back as something else, or as nothing.
    if (!bytes || Gbk::decodeStrict(*bytes) != text)
        return std::nullopt;
    return bytes;
}

// A section or key name that reads back as itself: no blanks around it, and nothing the
// reader takes for structure.
bool isPlainName(const QByteArray& name, bool key)
{
    if (name.isEmpty() && key)
        return false;
    if (!name.isEmpty() && (isBlank(name.front()) || isBlank(name.back())))
        return false;
    if (key)
        return findCharacter(name, 0, name.size(), '=') < 0 && !name.startsWith('[') &&
               !name.startsWith(';') && !name.startsWith('#') && !name.startsWith(Utf8Signature);
    return findCharacter(name, 0, name.size(), ']') < 0;
}

// `bytes` with the setting stored; nothing when it cannot be stored so that it reads back.
std::optional<QByteArray> withSetting(QByteArray bytes, const SettingChange& change)
{
    const std::optional<QByteArray> section = storable(change.section);
    const std::optional<QByteArray> key = storable(change.key);
    std::optional<QByteArray> value = storable(change.value);
    if (!section || !key || !value || !isPlainName(*section, false) || !isPlainName(*key, true))
        return std::nullopt;
    // Blanks around a value are not read back, so they are not written either: the same
    // write twice gives the same file.
    value = textOf(*value, trimmed(*value, {0, value->size()}));

    const std::vector<Line> lines = readLines(bytes);
    if (const Line* line = findSetting(lines, *section, *key)) {
        // Only the value changes; the key's spelling, the blanks and the line break stay.
        bytes.replace(line->value.start, line->value.end - line->value.start, *value);
    } else {
        const QByteArray lineBreak = lineBreakOf(bytes);
        const QByteArray setting = *key + '=' + *value + lineBreak;
        // Into the last section of that name, below its last setting.
        const Line* after = nullptr;
        for (const Line& line : lines) {
            if (line.kind != Line::Kind::Other && line.section == *section)
                after = &line;
        }
        if (after != nullptr) {
            QByteArray inserted = setting;
            if (after->next == after->content.end) // the last line, without a line break
                inserted.prepend(lineBreak);
            bytes.insert(after->next, inserted);
        } else if (section->isEmpty()) {
            // Settings of no section go above the first section line.
            bytes.insert(firstLineStart(bytes), setting);
        } else {
            if (bytes.size() > firstLineStart(bytes) && !isLineEnd(bytes.back()))
                bytes.append(lineBreak);
            bytes.append('[' + *section + ']' + lineBreak + setting);
        }
    }

    // What the next read will find, checked before anything is written.
    const std::vector<Line> written = readLines(bytes);
    const Line* stored = findSetting(written, *section, *key);
    if (stored == nullptr || textOf(bytes, stored->value) != *value)
        return std::nullopt;
    return bytes;
}

// The new content replaces the file by a rename, which goes round the file's own
// permissions: a file made read-only is asked first, so that it keeps its content as its
// owner meant, even for the superuser.
bool isWritable(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat status
    {};
    return ::stat(name.constData(), &status) == 0 && (status.st_mode & 0222) != 0 &&
           ::faccessat(AT_FDCWD, name.constData(), W_OK, AT_EACCESS) == 0;
}

} // namespace

SettingsFile::SettingsFile(const QString& programDir)
    : path_(ProgramFilePath(programDir, fileName()))
{}

bool SettingsFile::isInUtf8() const
{
    const RegularFileContents contents = readRegularFile(path_, LargestSettingsFile);
    return contents.status == RegularFileContents::Status::Ok && isUtf8Text(contents.bytes);
}

QString SettingsFile::ReadSetting(const QString& section, const QString& key) const
{
    return readSettings({{section, key}}).constFirst();
}

QList<QString>
SettingsFile::readSettings(const QList<std::pair<QString, QString>>& sectionsAndKeys) const
{
    QList<QString> values(sectionsAndKeys.size());
    const RegularFileContents contents = readRegularFile(path_, LargestSettingsFile);
    if (contents.status != RegularFileContents::Status::Ok || isUtf8Text(contents.bytes))
        return values;
    const std::vector<Line> lines = readLines(contents.bytes);
    for (qsizetype i = 0; i < sectionsAndKeys.size(); ++i) {
        const auto sectionBytes = Gbk::encode(sectionsAndKeys[i].first);
        const auto keyBytes = Gbk::encode(sectionsAndKeys[i].second);
        const Line* line =
            sectionBytes && keyBytes ? findSetting(lines, *sectionBytes, *keyBytes) : nullptr;
        // A value that is not GBK text (a file saved by another editor) reads as missing.
        if (line != nullptr)
            values[i] = decodeValue(textOf(contents.bytes, line->value)).value_or(QString());
    }
    return values;
}

bool SettingsFile::hasSection(const QString& section) const
{
    const RegularFileContents contents = readRegularFile(path_, LargestSettingsFile);
    const auto sectionBytes = Gbk::encode(section);
    if (contents.status != RegularFileContents::Status::Ok || isUtf8Text(contents.bytes) ||
        !sectionBytes)
        return false;
    const std::vector<Line> lines = readLines(contents.bytes);
    return std::any_of(lines.cbegin(), lines.cend(),
                       [&](const Line& line) { return line.section == *sectionBytes; });
}

SettingsWrite SettingsFile::WriteSetting(const QString& section, const QString& key,
                                         const QString& value) const
{
    return writeSettings({SettingChange{section, key, value}});
}

SettingsWrite SettingsFile::writeSettings(const QList<SettingChange>& changes) const
{
    using Status = SettingsWrite::Status;
    const RegularFileContents contents = readRegularFile(path_, LargestSettingsFile);
    // A file that exists but cannot be read is left alone rather than rewritten from nothing.
    if (contents.status == RegularFileContents::Status::Unreadable)
        return {Status::FileUnreadable};
    if (isUtf8Text(contents.bytes))
        return {Status::FileNotGbk};
    if (!isFaithful(contents.bytes))
        return {Status::FileNotFaithful};
    QByteArray bytes = contents.bytes;
    for (const SettingChange& change : changes) {
        std::optional<QByteArray> changed = withSetting(std::move(bytes), change);
        if (!changed)
            return {Status::NotStorable};
        bytes = std::move(*changed);
    }
    if (contents.status == RegularFileContents::Status::Ok && !isWritable(path_))
        return {Status::FileNotWritable};
    if (!writeFileAtomically(path_, bytes))
        return {Status::FileNotWritable};
    return {Status::Written};
}

QString SettingsFile::cafeName() const
{
    return ReadSetting(QStringLiteral("基本"), QStringLiteral("名称"));
}

QString SettingsFile::skinPath() const
{
    return ReadSetting(QStringLiteral("皮肤"), QStringLiteral("名称"));
}

SettingChange SettingsFile::cafeNameChange(const QString& name)
{
    return {QStringLiteral("基本"), QStringLiteral("名称"), name};
}

SettingChange SettingsFile::skinPathChange(const QString& path)
{
    return {QStringLiteral("皮肤"), QStringLiteral("名称"), path};
}

void SettingsFile::LoadMachineCount()
{
    const double count =
        Numbers::toNumber(ReadSetting(QStringLiteral("基本"), QStringLiteral("机器")));
    MachineCount = std::min(Numbers::truncate(count), MaximumMachineCount);
}

void SettingsFile::LoadBillingSettings()
{
    BillingSettings.UnitPrice = static_cast<float>(
        Numbers::toNumber(ReadSetting(QStringLiteral("费率"), QStringLiteral("最小费率"))));
    BillingSettings.UnitMinutes = Numbers::truncate(
        Numbers::toNumber(ReadSetting(QStringLiteral("费率"), QStringLiteral("最小时间"))));
    BillingSettings.ChargeMode = ReadSetting(QStringLiteral("费率"), QStringLiteral("类型"));
    LimitWarningMinutes = limitWarning();
}

std::int32_t SettingsFile::limitWarning() const
{
    const QString stored = ReadSetting(QStringLiteral("费率"), QStringLiteral("提醒"));
    // The reader cannot tell an empty value from a missing key: both mean the default.
    if (stored.isEmpty())
        return DefaultLimitWarning;
    return std::clamp(Numbers::truncate(Numbers::toNumber(stored)), 0, MaximumLimitWarning);
}

SettingChange SettingsFile::limitWarningChange(std::int32_t minutes)
{
    return {QStringLiteral("费率"), QStringLiteral("提醒"), QString::number(minutes)};
}

} // namespace quorvel
