#pragma once

#include "Patience.h"

#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>

namespace quorvel::test {

// Types text the way an operator does: ASCII key by key, anything else (Chinese) through
// the input method, one committed character at a time.
inline void typeKeys(QWidget* widget, const QString& text)
{
    for (const QChar character : text) {
        if (character.unicode() < 0x80) {
            QTest::keyClicks(widget, QString(character));
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(QString(character));
            QApplication::sendEvent(widget, &commit);
        }
    }
}

// Replaces an editable drop-down's text the way an operator does: click into it, select
// all, delete, type the new text. Typing goes through the box's completer and validator,
// which setting the text directly would skip; both act only on the box with the focus.
inline void typeIntoDropDown(QComboBox* box, const QString& text)
{
    QLineEdit* edit = box->lineEdit();
    box->activateWindow();
    QVERIFY2(QTest::qWaitForWindowActive(box->window(), PatienceMs),
             "the window never became active");
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    typeKeys(edit, text);
}

} // namespace quorvel::test
