#include "Gbk.h"

#include <QTextCodec>
#include <algorithm>

namespace quorvel::Gbk {
namespace {

QTextCodec* codec()
{
    // Qt keeps its codecs for the life of the process; the lookup is only cached here.
    static QTextCodec* const gbk = QTextCodec::codecForName("GBK");
    Q_ASSERT(gbk);
    return gbk;
}

// The codec maps the byte 0xFF and GBK's user-defined areas to private-use characters,
// which no typed text holds; neither counts as GBK text here.
bool isPrivateUse(QChar c)
{
    return c.unicode() >= 0xE000 && c.unicode() <= 0xF8FF;
}

bool holdsPrivateUse(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), isPrivateUse);
}

// Single bytes up to 0x80, or a lead byte 0x81-0xFE followed by a trail byte 0x40-0xFE
// other than 0x7F. The code page holds the euro sign as the single byte 0x80, and encode()
// writes it so: refusing it here would lose what the program itself stored.
bool isWellFormed(const QByteArray& bytes)
{
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead <= 0x80)
            continue;
        if (lead == 0xFF || i + 1 == bytes.size())
            return false;
        const auto trail = static_cast<unsigned char>(bytes[++i]);
        if (trail < 0x40 || trail == 0x7F || trail == 0xFF)
            return false;
    }
    return true;
}

} // namespace

std::optional<QByteArray> encode(const QString& text)
{
    if (holdsPrivateUse(text))
        return std::nullopt;
    QByteArray bytes = codec()->fromUnicode(text);
    // The codec substitutes what it cannot hold; a round trip tells.
    if (codec()->toUnicode(bytes) != text)
        return std::nullopt;
    return bytes;
}

bool canEncode(const QString& text)
{
    return encode(text).has_value();
}

QString decode(const QByteArray& bytes)
{
    return codec()->toUnicode(bytes);
}

std::optional<QString> decodeStrict(const QByteArray& bytes)
{
    if (!isWellFormed(bytes))
        return std::nullopt;
    QString text = decode(bytes);
    if (holdsPrivateUse(text) || codec()->fromUnicode(text) != bytes)
        return std::nullopt;
    return text;
}

} // namespace quorvel::Gbk
