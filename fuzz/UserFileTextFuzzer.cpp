// Random operator-file text and random names through the line editing: nothing may crash,
// an accepted write must read back, and the edit must stay local and keep CR LF lines.
#include "platform/Gbk.h"
#include "storage/UserFileText.h"

#include <cstddef>
#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>
#include <tuple>

using namespace quorvel;

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// Names are read as GBK most of the time, to reach Chinese characters whose trail byte is
// an ASCII letter or a bracket; as UTF-8 otherwise, to reach what GBK cannot hold.
QString nameFrom(FuzzedDataProvider& input)
{
    const bool asGbk = input.ConsumeIntegralInRange<int>(0, 3) != 0;
    const std::string bytes = input.ConsumeRandomLengthString(24);
    const QByteArray raw(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return asGbk ? Gbk::decode(raw) : QString::fromUtf8(raw);
}

QByteArray terminated(QByteArray text)
{
    if (!text.isEmpty() && !text.endsWith("\r\n"))
        text.append("\r\n");
    return text;
}

qsizetype commonPrefix(const QByteArray& a, const QByteArray& b)
{
    qsizetype n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n])
        ++n;
    return n;
}

void fuzzWrite(const QByteArray& original, const QString& section, const QString& key,
               const QString& value)
{
    UserFileText text(original);
    if (!text.writeKeyValue(section, key, value)) {
        check(text.bytes() == original);
        return;
    }
    const QByteArray before = terminated(original);
    const QByteArray& after = text.bytes();
    check(after.endsWith("\r\n"));
    check(text.keyValue(section, key) == value);

    // Headers are never made or lost, except the one new section at the end.
    const QStringList namesBefore = UserFileText(before).sectionNames();
    const QStringList namesAfter = text.sectionNames();
    check(namesAfter == namesBefore || namesAfter == QStringList(namesBefore) << section);

    // Only one value or one line changes: what goes between the common prefix and the
    // common suffix never held a line end.
    const qsizetype prefix = commonPrefix(before, after);
    qsizetype suffix = 0;
    while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    check(!before.mid(prefix, before.size() - prefix - suffix).contains("\r\n"));
    check(after.count("\r\n") - before.count("\r\n") <= 2);

    // Writing the same again changes nothing.
    UserFileText again(after);
    check(again.writeKeyValue(section, key, value));
    check(again.bytes() == after);
}

void fuzzDelete(const QByteArray& original, const QString& section)
{
    UserFileText text(original);
    const QStringList namesBefore = text.sectionNames();
    if (!text.deleteSection(section)) {
        check(text.bytes() == original);
        return;
    }
    // One header gone, and one stretch of whole lines cut out: some line start i where
    // the text before i and the text after the removed bytes are what is left.
    check(text.sectionNames().size() == namesBefore.size() - 1);
    const QByteArray& after = text.bytes();
    const qsizetype removed = original.size() - after.size();
    check(removed > 0);
    bool cutAtLineStart = false;
    for (qsizetype i = commonPrefix(original, after); i >= 0 && !cutAtLineStart; --i) {
        cutAtLineStart = (i == 0 || original.mid(i - 2, 2) == "\r\n") &&
                         original.mid(i + removed) == after.mid(i);
    }
    check(cutAtLineStart);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const int operation = input.ConsumeIntegralInRange<int>(0, 2);
    const QString section = nameFrom(input);
    const QString key = nameFrom(input);
    const QString value = nameFrom(input);
    const std::string rest = input.ConsumeRemainingBytesAsString();
    const QByteArray original(rest.data(), static_cast<qsizetype>(rest.size()));

    // The readers only have to survive any text here; what they give is checked below.
    const UserFileText text(original);
    std::ignore = text.sectionNames();
    std::ignore = text.sectionKeys(section);
    std::ignore = text.keyValue(section, key);

    if (operation == 0)
        fuzzWrite(original, section, key, value);
    else if (operation == 1)
        fuzzDelete(original, section);
    return 0;
}
