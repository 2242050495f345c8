// Random bytes and random text through the GBK conversions. Nothing may crash; what the
// program writes it must read back, byte for byte and character for character; and the
// conversions work character by character, so joining two pieces joins their results.
#include "FuzzSupport.h"
#include "platform/Gbk.h"

#include <cstddef>
#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>

using namespace quorvel;
using quorvel::fuzz::check;

namespace {

QByteArray bytesFrom(FuzzedDataProvider& input, std::size_t maxLength)
{
    const std::string bytes = input.ConsumeRandomLengthString(maxLength);
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Any UTF-16 code units, unpaired surrogates included: what a text box may hand over.
QString textFrom(FuzzedDataProvider& input, std::size_t maxLength)
{
    QString text;
    const std::size_t length = input.ConsumeIntegralInRange<std::size_t>(0, maxLength);
    for (std::size_t i = 0; i < length && input.remaining_bytes() > 0; ++i)
        text.append(QChar(input.ConsumeIntegral<char16_t>()));
    return text;
}

// Bytes as they come from a file.
void checkBytes(const QByteArray& bytes)
{
    const QString text = Gbk::decode(bytes);
    const std::optional<QString> strict = Gbk::decodeStrict(bytes);
    if (strict) {
        check(*strict == text, "strict and lenient decoding agree on GBK text");
        check(Gbk::encode(*strict) == bytes, "GBK text read in is written out as the same bytes");
    }
    // Bytes the program would write for this text must be readable as that text.
    if (Gbk::encode(text) == bytes)
        check(strict == text, "bytes written for a text read back strictly");
}

// Text as it is typed.
void checkText(const QString& text)
{
    const std::optional<QByteArray> bytes = Gbk::encode(text);
    check(Gbk::canEncode(text) == bytes.has_value(), "canEncode agrees with encode");
    if (!bytes)
        return;
    check(Gbk::decode(*bytes) == text, "encoded text decodes back");
    check(Gbk::decodeStrict(*bytes) == text, "encoded text decodes back strictly");
    check(bytes->count('\n') == text.count(u'\n') && bytes->count('\r') == text.count(u'\r'),
          "line breaks are neither made nor lost");
}

void checkJoined(const QString& a, const QString& b)
{
    const std::optional<QByteArray> first = Gbk::encode(a);
    const std::optional<QByteArray> second = Gbk::encode(b);
    if (first && second)
        check(Gbk::encode(a + b) == *first + *second, "encoding joins piece by piece");
    else
        check(!Gbk::encode(a + b), "a text with a part GBK cannot hold is refused whole");
}

void checkJoinedBytes(const QByteArray& a, const QByteArray& b)
{
    const std::optional<QString> first = Gbk::decodeStrict(a);
    const std::optional<QString> second = Gbk::decodeStrict(b);
    if (first && second)
        check(Gbk::decodeStrict(a + b) == *first + *second, "decoding joins piece by piece");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    switch (input.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: {
        checkBytes(bytesFrom(input, size));
        break;
    }
    case 1: {
        checkText(textFrom(input, size));
        break;
    }
    case 2: {
        const QString a = textFrom(input, 16);
        const QString b = textFrom(input, 16);
        checkText(a + b);
        checkJoined(a, b);
        break;
    }
    default: {
        const QByteArray a = bytesFrom(input, 32);
        const QByteArray b = bytesFrom(input, 32);
        checkBytes(a + b);
        checkJoinedBytes(a, b);
        break;
    }
    }
    return 0;
}
