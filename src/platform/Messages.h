#pragma once

#include <QString>

namespace quorvel {

enum class MessageIcon { Information, Question, Exclamation, Stop };

enum class MessageButtons {
    Ok,
    OkCancel,
    YesNo,
    YesNoDefaultNo, // "No" is the default button, so Enter declines
};

enum class MessageAnswer { Ok, Cancel, Yes, No };

// Every modal message box of the program goes through here, so that tests can read
// what was shown and answer it.
class Messages
{
public:
    virtual ~Messages() = default;

    // An empty title shows the program's default caption. A box closed without a button
    // answers Cancel or No.
    virtual MessageAnswer show(MessageIcon icon, MessageButtons buttons, const QString& title,
                               const QString& text) = 0;
};

} // namespace quorvel
