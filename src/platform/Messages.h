#pragma once

#include <QString>

namespace quorvel {

enum class MessageIcon { Information, Question, Exclamation, Stop };

enum class MessageButtons {
    Ok,
    OkCancel,
    YesNo,
    YesNoDefaultNo,        // "No" is the default button, so Enter declines
    OkCancelDefaultCancel, // "Cancel" is the default button, so Enter declines
};

enum class MessageAnswer { Ok, Cancel, Yes, No };

// The answer of the button that Enter presses in a box of these buttons. A question whose
// "yes" destroys something has its "no" there, so that a stray Enter destroys nothing.
[[nodiscard]] constexpr MessageAnswer DefaultAnswer(MessageButtons buttons)
{
    switch (buttons) {
    case MessageButtons::Ok:
    case MessageButtons::OkCancel:
        return MessageAnswer::Ok;
    case MessageButtons::YesNo:
        return MessageAnswer::Yes;
    case MessageButtons::YesNoDefaultNo:
        return MessageAnswer::No;
    case MessageButtons::OkCancelDefaultCancel:
        return MessageAnswer::Cancel;
    }
    return MessageAnswer::Ok;
}

// Every message box of the program goes through here, so that tests can read what was
// shown and answer it.
class Messages
{
public:
    virtual ~Messages() = default;

    // An empty title shows the program's default caption. A box closed without a button
    // answers Cancel or No.
    virtual MessageAnswer show(MessageIcon icon, MessageButtons buttons, const QString& title,
                               const QString& text) = 0;

    // A box with OK alone that returns at once: it stays in front of the program, taking
    // its input, until the operator closes it, while timers go on. For news that must not
    // stop the program's clockwork (a machine whose time is up), as a box that waits for
    // its answer would stop every timer behind it.
    virtual void notify(MessageIcon icon, const QString& title, const QString& text) = 0;
};

} // namespace quorvel
