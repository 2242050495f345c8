#include "ScriptedMessages.h"

#include <QTest>

namespace quorvel::test {

MessageAnswer ScriptedMessages::show(MessageIcon icon, MessageButtons buttons, const QString& title,
                                     const QString& text)
{
    shown_.append({icon, buttons, title, text, true, openBoxes()});
    if (onShow)
        onShow();
    if (!answers_.isEmpty())
        return answers_.dequeue().value_or(DefaultAnswer(buttons));
    // A box the test did not expect must not be confirmed unseen, be it a question or a
    // message that something failed.
    const QByteArray surprise =
        QStringLiteral("a message box nobody expected: \"%1\" %2").arg(title, text).toUtf8();
    QTest::qFail(surprise.constData(), __FILE__, __LINE__);
    return DefaultAnswer(buttons);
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
