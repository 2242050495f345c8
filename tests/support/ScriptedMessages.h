#pragma once

#include "platform/Messages.h"

#include <QList>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <functional>

namespace quorvel::test {

// Records every message box and answers from a queue. With the queue empty a box is
// answered with its default button (OK, Yes, or No where No is the default).
class ScriptedMessages final : public Messages
{
public:
    struct Shown
    {
        MessageIcon icon;
        MessageButtons buttons;
        QString title;
        QString text;
    };

    MessageAnswer show(MessageIcon icon, MessageButtons buttons, const QString& title,
                       const QString& text) override;

    void answerNext(MessageAnswer answer) { answers_.enqueue(answer); }

    // Runs while a box is "open", after it has been recorded: what a modal box lets the
    // event loop do meanwhile (a timer tick, say).
    std::function<void()> onShow;

    [[nodiscard]] const QList<Shown>& shown() const { return shown_; }
    [[nodiscard]] QStringList texts() const;
    void clear()
    {
        shown_.clear();
        answers_.clear();
    }

private:
    QList<Shown> shown_;
    QQueue<MessageAnswer> answers_;
};

// A message box as one comparable line: icon|buttons|title|text.
[[nodiscard]] QString describe(MessageIcon icon, const QString& title, const QString& text,
                               MessageButtons buttons = MessageButtons::Ok);
// Every box shown so far, each as describe() writes it.
[[nodiscard]] QStringList describeAll(const ScriptedMessages& messages);

} // namespace quorvel::test
