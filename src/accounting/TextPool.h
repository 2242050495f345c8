#pragma once

#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quorvel {

// Each different text once: a ledger names the same few machines, operators and charging
// ways in every record, so a record keeps a number in place of each of its texts.
class TextPool
{
public:
    TextPool();

    // The number of the text given in UTF-8; the empty text is always number 0.
    [[nodiscard]] std::uint32_t add(QByteArrayView utf8);
    [[nodiscard]] const QString& text(std::uint32_t number) const { return texts_[number]; }
    void clear();

private:
    struct Hash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const
        {
            return std::hash<std::string_view>{}(text);
        }
    };

    std::vector<QString> texts_;
    std::unordered_map<std::string, std::uint32_t, Hash, std::equal_to<>> numbers_;
};

} // namespace quorvel
