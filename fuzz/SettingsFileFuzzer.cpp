// Random "mine.ini" bytes through the settings reader and writer. Nothing may crash; what is
// read holds no line break and can be written back; a write is refused only for a line break,
// a NUL or a character GBK cannot hold, reads back as written, leaves every other setting as
// it was, and the file settles: writing the same again soon changes nothing.
#include "FuzzSupport.h"
#include "platform/Gbk.h"
#include "storage/SettingsFile.h"

#include <QFile>
#include <QFileInfo>
#include <cstddef>
#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>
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
// They only serve as names to ask for, so a wrong guess costs nothing. The reader stops at
// a NUL, as C strings do, and so does the look.
//
// Left out: a key above the first section whose name begins with the bytes of the UTF-8
// signature (EF BB BF: "锘" and a byte of the next character). Written back it opens the
// file, where SimpleIni takes those bytes for the signature and drops them. No setting of
// the program has such a name, so that is let be.
std::vector<Name> namesIn(const QByteArray& bytes)
{
    std::vector<Name> names = programNames();
    QString section;
    const qsizetype nul = bytes.indexOf('\0');
    for (QByteArray line : (nul < 0 ? bytes : bytes.first(nul)).split('\n')) {
        line = line.trimmed();
        if (line.startsWith('[') && line.endsWith(']')) {
            section = Gbk::decode(line.mid(1, line.size() - 2).trimmed());
        } else if (const qsizetype equals = line.indexOf('='); equals > 0) {
            const QByteArray key = line.left(equals).trimmed();
            if (!(section.isEmpty() && key.startsWith("\xef\xbb\xbf")))
                names.emplace_back(section, Gbk::decode(key));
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

    const bool storable =
        !holdsLineBreak(value) && !value.contains(QChar(u'\0')) && Gbk::canEncode(value);
    const bool written = settings.WriteSetting(name.first, name.second, value);
    check(written == storable, "a write is refused only for a line break, a NUL or what GBK lacks");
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
    // SimpleIni lays the file out anew on every write, and the first layouts may still move a
    // comment or a blank line; within a few writes the same write must change nothing, or
    // the file would grow with every save.
    QByteArray previous = fileBytes(settings.path());
    bool settled = false;
    for (int i = 0; i < 4 && !settled; ++i) {
        check(settings.WriteSetting(name.first, name.second, value),
              "the same write is accepted again");
        const QByteArray current = fileBytes(settings.path());
        settled = current == previous;
        previous = current;
    }
    check(settled, "the file settles: the same write soon changes nothing");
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
