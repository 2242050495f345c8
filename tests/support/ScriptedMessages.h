#pragma once

#include "platform/Messages.h"

#include <QList>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace quorvel::test {

// Records every message box and answers from a queue: a test queues an answer for each box
// it expects, OK alone included. A box met with an empty queue fails the test, naming its
// title and text, and is answered with its default button (the one Enter presses).
//
// A notice (notify) needs no answer and stays open until the test closes it.
class ScriptedMessages final : public Messages
{
public:
    struct Shown
    {
        MessageIcon icon;
        MessageButtons buttons;
        QString title;
        QString text;
        bool waits = true;  // show; false for a notice
        int openBefore = 0; // boxes still open when this one appeared
    };

    MessageAnswer show(MessageIcon icon, MessageButtons buttons, const QString& title,
                       const QString& text) override;

    void notify(MessageIcon icon, const QString& title, const QString& text) override;

    void answerNext(MessageAnswer answer) { answers_.enqueue(answer); }
    // The operator presses Enter in the next box: its default button answers.
    void pressEnterInNext() { answers_.enqueue(std::nullopt); }
    [[nodiscard]] bool hasQueuedAnswers() const { return !answers_.isEmpty(); }

    // The operator closes every notice still open.
    void closeNotices() { openNotices_ = 0; }
    [[nodiscard]] int openBoxes() const { return openNotices_; }

    // Runs while a box is "open", after it has been recorded: what a modal box lets the
    // event loop do meanwhile (a timer tick, say).
    std::function<void()> onShow;

    // Each box (not a notice) really opens, as the program's own do, and the operator
    // answers it by clicking the queued answer's button: for tests of what a box does to
    // the windows around it, such as where the focus goes once it has closed.
    bool opensBoxes = false;

    [[nodiscard]] const QList<Shown>& shown() const { return shown_; }
    [[nodiscard]] QStringList texts() const;
    void clear()
    {
        shown_.clear();
        answers_.clear();
        openNotices_ = 0;
    }

private:
    QList<Shown> shown_;
    QQueue<std::optional<MessageAnswer>> answers_; // nullopt: Enter
    int openNotices_ = 0;
};

// Queues OK for each box a test expects, all of them boxes with OK alone (its list of
// expected boxes, say, as describe() writes them).
inline void expectOkBoxes(ScriptedMessages& messages, const QStringList& boxes)
{
    for (qsizetype i = 0; i < boxes.size(); ++i)
        messages.answerNext(MessageAnswer::Ok);
}

// A message box as one comparable line: icon|buttons|title|text.
[[nodiscard]] QString describe(MessageIcon icon, const QString& title, const QString& text,
                               MessageButtons buttons = MessageButtons::Ok);
// Every box shown so far, each as describe() writes it.
[[nodiscard]] QStringList describeAll(const ScriptedMessages& messages);

} // namespace quorvel::test
