/*
 * Drives QtMessages::show through each button set and key, and answers the real QMessageBox from
 * inside its modal loop. The ModalStep is set up before the call and receives the box. It notes
 * the captions of the box's standard buttons and presses one key on it. After show returns, the
 * test checks that the step ran and nothing stayed open. It also checks that the answer and the
 * offered buttons match the row, and that Enter agrees with DefaultAnswer.
 */
#include "ModalStep.h"
#include "platform/QtMessages.h"

#include <QDialog>
#include <QMessageBox>
#include <QTest>

using namespace quorvel;
using namespace Qt::StringLiterals;

using test::ModalStep;

// Registering both enums lets them be stored in QTest data columns and read back with QFETCH.
Q_DECLARE_METATYPE(MessageButtons)
Q_DECLARE_METATYPE(MessageAnswer)

// The program's message boxes as the operator meets them: which button Enter presses and
// what closing the box answers.
class TestQtMessages : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs cleanup after every data row, so a box left open fails the row that left it
    // rather than the next one.
    void cleanup() { test::verifyNoWindowLeftOpen(); }

    void keysAnswerTheBox_data()
    {
        QTest::addColumn<MessageButtons>("buttons");
        QTest::addColumn<int>("key");
        QTest::addColumn<MessageAnswer>("answer");
        QTest::addColumn<QStringList>("captions"); // the buttons offered

        const QStringList ok{u"OK"_s};
        const QStringList okCancel{u"OK"_s, u"Cancel"_s};
        const QStringList yesNo{u"Yes"_s, u"No"_s};
        QTest::newRow("OK, Enter")
            << MessageButtons::Ok << int(Qt::Key_Return) << MessageAnswer::Ok << ok;
        // With OK alone, Escape still answers Ok, because closing the box has no other answer to
        // give.
        QTest::newRow("OK, Esc") << MessageButtons::Ok << int(Qt::Key_Escape) << MessageAnswer::Ok
                                 << ok;
        QTest::newRow("OK/Cancel, Enter")
            << MessageButtons::OkCancel << int(Qt::Key_Return) << MessageAnswer::Ok << okCancel;
        QTest::newRow("OK/Cancel, Esc")
            << MessageButtons::OkCancel << int(Qt::Key_Escape) << MessageAnswer::Cancel << okCancel;
        QTest::newRow("Yes/No, Enter")
            << MessageButtons::YesNo << int(Qt::Key_Enter) << MessageAnswer::Yes << yesNo;
        QTest::newRow("Yes/No with No default, Enter")
            << MessageButtons::YesNoDefaultNo << int(Qt::Key_Return) << MessageAnswer::No << yesNo;
        QTest::newRow("Yes/No with No default, Esc")
            << MessageButtons::YesNoDefaultNo << int(Qt::Key_Escape) << MessageAnswer::No << yesNo;
        QTest::newRow("OK/Cancel with Cancel default, Enter")
            << MessageButtons::OkCancelDefaultCancel << int(Qt::Key_Return) << MessageAnswer::Cancel
            << okCancel;
        QTest::newRow("OK/Cancel with Cancel default, keypad Enter")
            << MessageButtons::OkCancelDefaultCancel << int(Qt::Key_Enter) << MessageAnswer::Cancel
            << okCancel;
        QTest::newRow("OK/Cancel with Cancel default, Esc")
            << MessageButtons::OkCancelDefaultCancel << int(Qt::Key_Escape) << MessageAnswer::Cancel
            << okCancel;
    }
    void keysAnswerTheBox()
    {
        QFETCH(MessageButtons, buttons);
        QFETCH(int, key);
        QFETCH(MessageAnswer, answer);
        QFETCH(QStringList, captions);
        QtMessages messages;
        QStringList offered;
        ModalStep step([&offered, key](QDialog& dialog) {
            auto* box = qobject_cast<QMessageBox*>(&dialog);
            QVERIFY(box != nullptr);
            // Each standard button becomes a caption. Any button that is not Ok, Cancel or Yes
            // counts as No, so an unexpected extra button appears as a surplus "No" in the
            // comparison below.
            for (QAbstractButton* button : box->buttons())
                offered.append(box->standardButton(button) == QMessageBox::Ok       ? u"OK"_s
                               : box->standardButton(button) == QMessageBox::Cancel ? u"Cancel"_s
                               : box->standardButton(button) == QMessageBox::Yes    ? u"Yes"_s
                                                                                    : u"No"_s);
            // The key column holds an int and is cast back here. The click answers the box and
            // ends the blocking show call.
            QTest::keyClick(&dialog, static_cast<Qt::Key>(key));
        });
        const MessageAnswer answered =
            messages.show(MessageIcon::Question, buttons, u"收帐"_s, u"确认要收帐吗？"_s);
        QVERIFY(step.ran());
        QVERIFY(!step.leftOpen());
        QCOMPARE(answered, answer);
        // Both lists are sorted so the comparison ignores the order in which the box lists its
        // buttons.
        offered.sort();
        captions.sort();
        QCOMPARE(offered, captions);
        // Only Enter and Return must give the default answer. For OK/Cancel, Escape answers Cancel
        // while the default is Ok, so Escape rows rely on the table alone.
        if (key != Qt::Key_Escape)
            QCOMPARE(answered, DefaultAnswer(buttons));
    }
};

QTEST_MAIN(TestQtMessages)
#include "tst_qtmessages.moc"
