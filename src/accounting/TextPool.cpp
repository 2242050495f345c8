/*
 * Interns UTF-8 texts. numbers_ maps each byte string to its index in texts_, and add returns the
 * existing index or appends the decoded text.
 */
#include "TextPool.h"

namespace quorvel {

TextPool::TextPool()
{
    clear();
}

std::uint32_t TextPool::add(QByteArrayView utf8)
{
    const std::string_view key(utf8.data(), static_cast<std::size_t>(utf8.size()));
    // The transparent hash and equal_to<> let a string_view look the key up without building a
    // std::string; one is built only for a new text.
    if (const auto found = numbers_.find(key); found != numbers_.end())
        return found->second;
    const auto number = static_cast<std::uint32_t>(texts_.size());
    texts_.push_back(QString::fromUtf8(utf8.data(), utf8.size()));
    numbers_.emplace(std::string(key), number);
    return number;
}

void TextPool::clear()
{
    // Slot 0 and its empty key are restored here, so the empty text stays number 0 after every
    // clear.
    texts_.assign(1, QString());
    numbers_.clear();
    numbers_.emplace(std::string(), 0);
}

} // namespace quorvel
