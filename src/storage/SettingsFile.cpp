#include "SettingsFile.h"

#include "platform/AtomicFile.h"
#include "platform/Gbk.h"
#include "platform/Numbers.h"
#include "platform/RegularFile.h"

#include <QFile>

// Raw bytes in, raw bytes out: the file is GBK and we convert with our own codec.
// The packaged header keeps its template bodies behind SI_IMPLEMENTATION; this is the
// only file that includes it, so it is used header-only.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>
#include <algorithm>

namespace quorvel {
namespace {

// Case-sensitive on purpose: case folding byte by byte would also fold GBK trail bytes
// and make two different Chinese names one.
using Ini = CSimpleIniCaseA;

// A line break would inject keys; a NUL would cut the text short, as SimpleIni keeps C strings.
bool holdsLineBreakOrNul(const QString& text)
{
    return text.contains(u'\r') || text.contains(u'\n') || text.contains(QChar(u'\0'));
}

// A "[" line without its "]" becomes a comment. SimpleIni skips such a line, but files the
// keys below it under a section named after the rest of that line, line break included;
// saved, that name breaks the file anew, one more broken line on every write.
QByteArray withBrokenHeadersAsComments(QByteArray bytes)
{
    auto isLineEnd = [](char c) { return c == '\r' || c == '\n'; };
    // SimpleIni skips a UTF-8 signature that opens the file: the first line starts after it.
    const qsizetype first = bytes.startsWith("\xef\xbb\xbf") ? 3 : 0;
    for (qsizetype start = first; start < bytes.size(); ++start) {
        qsizetype end = start;
        while (end < bytes.size() && !isLineEnd(bytes[end]))
            ++end;
        const QByteArray line = bytes.sliced(start, end - start).trimmed();
        if (line.startsWith('[') && !line.contains(']')) {
            bytes.insert(start, ';');
            ++end;
        }
        start = end;
    }
    return bytes;
}

// Loads the file's bytes into `ini`; a missing file gives an empty INI. SimpleIni works
// on the raw bytes: "[", "]" and "=" of the structure never occur as GBK trail bytes in
// our section and key names, and a value runs to the end of its line.
bool loadInto(Ini& ini, const QString& path)
{
    // Far beyond any settings file; a larger one is not ours.
    constexpr qint64 LargestSettingsFile = 16 * 1024 * 1024;
    const RegularFileContents contents = readRegularFile(path, LargestSettingsFile);
    if (contents.status == RegularFileContents::Status::Missing)
        return true;
    if (contents.status != RegularFileContents::Status::Ok)
        return false;
    const QByteArray bytes = withBrokenHeadersAsComments(contents.bytes);
    return ini.LoadData(bytes.constData(), static_cast<size_t>(bytes.size())) >= 0;
}

} // namespace

SettingsFile::SettingsFile(const QString& programDir)
    : path_(programDir + QStringLiteral("/mine.ini"))
{}

QString SettingsFile::ReadSetting(const QString& section, const QString& key) const
{
    const auto sectionBytes = Gbk::encode(section);
    const auto keyBytes = Gbk::encode(key);
    if (!sectionBytes || !keyBytes)
        return {};
    Ini ini;
    if (!loadInto(ini, path_))
        return {};
    const char* value = ini.GetValue(sectionBytes->constData(), keyBytes->constData(), nullptr);
    if (!value)
        return {};
    // A value that is not GBK text (a file saved by another editor) reads as missing.
    return Gbk::decodeStrict(QByteArray(value)).value_or(QString());
}

bool SettingsFile::WriteSetting(const QString& section, const QString& key,
                                const QString& value) const
{
    if (holdsLineBreakOrNul(section) || holdsLineBreakOrNul(key) || holdsLineBreakOrNul(value))
        return false;
    const auto sectionBytes = Gbk::encode(section);
    const auto keyBytes = Gbk::encode(key);
    const auto valueBytes = Gbk::encode(value);
    if (!sectionBytes || !keyBytes || !valueBytes)
        return false;

    Ini ini;
    // A file that exists but cannot be read is left alone rather than rewritten from nothing.
    if (!loadInto(ini, path_))
        return false;
    if (ini.SetValue(sectionBytes->constData(), keyBytes->constData(), valueBytes->constData()) < 0)
        return false;
    std::string bytes;
    if (ini.Save(bytes) < 0)
        return false;
    return writeFileAtomically(path_, QByteArray::fromStdString(bytes));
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
}

} // namespace quorvel
