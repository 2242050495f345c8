// Random "mine.ini" bytes through the settings reader and writer. Nothing may crash; what is
// read holds no line break and can be written back. A write is refused only for a value the
// file cannot hold exactly (a line break, a NUL, what GBK lacks), for a file the reader
// cannot give back faithfully (a NUL byte, bytes that are not GBK) or for a file in UTF-8,
// which the program reports at start rather than mixing GBK into it. A write that is made
// reads back as written, leaves every other setting as it was, changes only the key's own
// line or adds at most two, and the same write again changes nothing.
#include "FuzzSupport.h"
#include "platform/Gbk.h"
#include "storage/SettingsFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>
#include <optional>
#include <utility>
#include <vector>

using namespace quorvel;
using quorvel::fuzz::check;

namespace {

using Name = std::pair<QString, QString>; // section, key

// The settings the program reads and writes.
std::vector<Name> programNames()
{
    return {{QStringLiteral("基本"), QStringLiteral("名称")},
            {QStringLiteral("基本"), QStringLiteral("机器")},
            {QStringLiteral("费率"), QStringLiteral("最小费率")},
            {QStringLiteral("费率"), QStringLiteral("最小时间")},
            {QStringLiteral("费率"), QStringLiteral("类型")},
            {QStringLiteral("皮肤"), QStringLiteral("名称")}};
}

// Every "[section]" and "key=" the bytes seem to hold, found by a rough look at the lines.
// They only serve as names to ask for, so a wrong guess costs nothing.
std::vector<Name> namesIn(const QByteArray& bytes)
{
    std::vector<Name> names = programNames();
    QString section;
    for (QByteArray line : bytes.split('\n')) {
        line = line.trimmed();
        if (line.startsWith('[') && line.endsWith(']')) {
            section = Gbk::decode(line.mid(1, line.size() - 2).trimmed());
        } else if (const qsizetype equals = line.indexOf('='); equals > 0) {
            names.emplace_back(section, Gbk::decode(line.left(equals).trimmed()));
        }
        if (names.size() > 40)
            break;
    }
    return names;
}

QString valueFrom(FuzzedDataProvider& input)
{
    const std::string bytes = input.ConsumeRandomLengthString(32);
    const QByteArray raw(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // As UTF-8, to reach what GBK cannot hold, or as GBK, to reach Chinese characters whose
    // trail byte is an ASCII letter or a bracket.
    return input.ConsumeBool() ? QString::fromUtf8(raw) : Gbk::decode(raw);
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool holdsLineBreak(const QString& text)
{
    return text.contains(u'\r') || text.contains(u'\n');
}

// A value the file holds exactly: GBK that the strict reading gives back as it was.
bool storable(const QString& value)
{
    if (holdsLineBreak(value) || value.contains(QChar(u'\0')))
        return false;
    const std::optional<QByteArray> bytes = Gbk::encode(value);
    return bytes && Gbk::decodeStrict(*bytes) == value;
}

// A file whose every byte the reader gives back: GBK text without a NUL, and not text in
// UTF-8 (a byte beyond ASCII, and the whole valid UTF-8), which short GBK text can also be.
bool faithful(const QByteArray& bytes)
{
    const QByteArray text = bytes.startsWith("\xef\xbb\xbf") ? bytes.sliced(3) : bytes;
    if (text.contains('\0') || !Gbk::decodeStrict(text).has_value())
        return false;
    const bool beyondAscii =
        std::any_of(text.cbegin(), text.cend(), [](char c) { return (c & 0x80) != 0; });
    if (!beyondAscii)
        return true;
    // Decoded as the program's reader decodes, so that the two never disagree on the edge
    // cases of UTF-8 (surrogates, overlong forms).
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString decoded = utf8(text);
    return utf8.hasError();
}

// The write changed one stretch of the file: whatever it took away lay within one line, and
// what it put in holds at most two line breaks (a new section and its setting).
bool changedOneLine(const QByteArray& before, const QByteArray& after)
{
    qsizetype prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    const QByteArray removed = before.mid(prefix, before.size() - prefix - suffix);
    const QByteArray added = after.mid(prefix, after.size() - prefix - suffix);
    // CR LF, LF and a lone CR each end a line.
    auto lineBreaks = [](const QByteArray& bytes) {
        return bytes.count('\n') + bytes.count('\r') - bytes.count("\r\n");
    };
    return lineBreaks(removed) == 0 && lineBreaks(added) <= 3;
}

// Blanks around a value do not count, as in any INI file.
QString withoutOuterBlanks(QString text)
{
    auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    while (!text.isEmpty() && isBlank(text.front()))
        text.remove(0, 1);
    return text;
}

void checkReading(const SettingsFile& settings, const std::vector<Name>& names)
{
    for (const auto& [section, key] : names) {
        const QString value = settings.ReadSetting(section, key);
        check(!holdsLineBreak(value), "a value read holds no line break");
        check(Gbk::canEncode(value), "a value read can be stored again");
    }
    SettingsFile loaded(QFileInfo(settings.path()).path());
    loaded.LoadMachineCount();
    loaded.LoadBillingSettings();
    check(loaded.MachineCount <= SettingsFile::MaximumMachineCount, "machines are capped");
}

void checkWriting(const SettingsFile& settings, const std::vector<Name>& names, const Name& name,
                  const QString& value)
{
    const QByteArray before = fileBytes(settings.path());
    std::vector<QString> valuesBefore;
    for (const auto& [section, key] : names)
        valuesBefore.push_back(settings.ReadSetting(section, key));

    const bool expected = storable(value) && faithful(before);
    const bool written = static_cast<bool>(settings.WriteSetting(name.first, name.second, value));
    check(written == expected,
          "a write is refused only for a value the file cannot hold or a file it cannot keep");
    if (!written) {
        check(fileBytes(settings.path()) == before, "a refused write leaves the file alone");
        return;
    }
    check(settings.ReadSetting(name.first, name.second) == withoutOuterBlanks(value),
          "a value reads back as written");
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] != name)
            check(settings.ReadSetting(names[i].first, names[i].second) == valuesBefore[i],
                  "a write leaves the other settings as they were");
    }
    const QByteArray after = fileBytes(settings.path());
    check(changedOneLine(before, after), "a write changes one line or adds a section's two");
    check(static_cast<bool>(settings.WriteSetting(name.first, name.second, value)) &&
              fileBytes(settings.path()) == after,
          "the same write again changes nothing");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const bool write = input.ConsumeBool();
    const std::vector<Name> known = programNames();
    const Name name = known[input.ConsumeIntegralInRange<std::size_t>(0, known.size() - 1)];
    const QString value = valueFrom(input);
    const std::string rest = input.ConsumeRemainingBytesAsString();
    const QByteArray original(rest.data(), static_cast<qsizetype>(rest.size()));

    const SettingsFile settings(fuzz::scratchDir().path());
    QFile file(settings.path());
    check(file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
              file.write(original) == original.size(),
          "the input can be stored");
    file.close();

    const std::vector<Name> names = namesIn(original);
    checkReading(settings, names);
    if (write)
        checkWriting(settings, names, name, value);
    return 0;
}
