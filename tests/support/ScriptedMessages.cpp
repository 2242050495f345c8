/*
 * Stands in for the program's message boxes in tests. show() records each box, lets onShow run,
 * then takes its answer from the queue, or the default when the queue is empty, failing the test
 * in that case. With opensBoxes set it also opens a real box through QtMessages and clicks the
 * chosen button from a timer. notify() only records and counts open notices; describe() and
 * describeAll() turn the records into comparable lines.
 */
#include "ScriptedMessages.h"

#include "Patience.h"
#include "platform/QtMessages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

namespace quorvel::test {
namespace {

QMessageBox::StandardButton buttonOf(MessageAnswer answer)
{
    switch (answer) {
    case MessageAnswer::Ok:
        return QMessageBox::Ok;
    case MessageAnswer::Cancel:
        return QMessageBox::Cancel;
    case MessageAnswer::Yes:
        return QMessageBox::Yes;
    case MessageAnswer::No:
        return QMessageBox::No;
    }
    return QMessageBox::NoButton;
}

} // namespace

MessageAnswer ScriptedMessages::show(MessageIcon icon, MessageButtons buttons, const QString& title,
                                     const QString& text)
{
    // openBefore counts only notices still open; a box from show() never adds to that count.
    shown_.append({icon, buttons, title, text, true, openBoxes()});
    if (onShow)
        onShow();
    MessageAnswer answer = DefaultAnswer(buttons);
    if (!answers_.isEmpty()) {
        // A queued nullopt, from pressEnterInNext, keeps the default answer.
        answer = answers_.dequeue().value_or(answer);
    } else {
        // A box the test did not expect must not be confirmed unseen, be it a question or
        // a message that something failed.
        const QByteArray surprise =
            QStringLiteral("a message box nobody expected: \"%1\" %2").arg(title, text).toUtf8();
        // qFail records the failure, but the code goes on and answers with the default, as Enter
        // would.
        QTest::qFail(surprise.constData(), __FILE__, __LINE__);
    }
    if (!opensBoxes)
        return answer;
    // The operator reads the box first: it has the focus by then, which a window manager
    // gives it in its own time.
    const QDeadlineTimer patience(PatienceMs);
    QTimer operatorAnswers;
    QObject::connect(&operatorAnswers, &QTimer::timeout, &operatorAnswers, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Until patience expires, a visible box waits for the focus; after that it is clicked even
        // without it.
        if (box == nullptr || !box->isVisible() ||
            (!box->isActiveWindow() && !patience.hasExpired()))
            return;
        operatorAnswers.stop();
        QTest::mouseClick(box->button(buttonOf(answer)), Qt::LeftButton);
    });
    // Polls every 5 ms, while the real box's own event loop runs inside boxes.show().
    operatorAnswers.start(5);
    QtMessages boxes;
    return boxes.show(icon, buttons, title, text);
}

void ScriptedMessages::notify(MessageIcon icon, const QString& title, const QString& text)
{
    shown_.append({icon, MessageButtons::Ok, title, text, false, openBoxes()});
    ++openNotices_;
}

QStringList ScriptedMessages::texts() const
{
    QStringList result;
    for (const Shown& box : shown_)
        result.append(box.text);
    return result;
}

QString describe(MessageIcon icon, const QString& title, const QString& text,
                 MessageButtons buttons)
{
    return QStringLiteral("%1|%2|%3|%4")
        .arg(static_cast<int>(icon))
        .arg(static_cast<int>(buttons))
        .arg(title, text);
}

QStringList describeAll(const ScriptedMessages& messages)
{
    QStringList result;
    for (const ScriptedMessages::Shown& box : messages.shown())
        result.append(describe(box.icon, box.title, box.text, box.buttons));
    return result;
}

} // namespace quorvel::test
