/*
 * Maps the program's message icons, button sets and answers onto QMessageBox and back. show runs a
 * modal box over the active window and waits for the answer. notify opens a parentless box that
 * deletes itself on close and returns at once. notices_ keeps a guarded pointer to each notice so
 * that the destructor can delete any still open.
 */
#include "QtMessages.h"

#include <QApplication>
#include <QMessageBox>

namespace quorvel {
namespace {

QMessageBox::Icon toQt(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Question:
        return QMessageBox::Question;
    case MessageIcon::Exclamation:
        return QMessageBox::Warning;
    case MessageIcon::Stop:
        return QMessageBox::Critical;
    }
    // Reached only for a value outside the listed cases; the box then shows no icon.
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButton toQt(MessageAnswer answer)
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

QString titleOrDefault(const QString& title)
{
    // An empty title falls back to the application's display name, so callers may pass an empty
    // title.
    return title.isEmpty() ? QGuiApplication::applicationDisplayName() : title;
}

} // namespace

QtMessages::~QtMessages()
{
    // A notice that has already closed and deleted itself reads as null here, and deleting null
    // does nothing, so only the open notices go.
    for (const QPointer<QMessageBox>& notice : std::as_const(notices_))
        delete notice.data();
}

void QtMessages::notify(MessageIcon icon, const QString& title, const QString& text)
{
    // Drops the entries of notices that have already closed and deleted themselves, so the list
    // does not grow with every notice.
    notices_.removeAll(nullptr);
    // Without a parent: a notice outlives the dialog that happened to be active.
    auto* notice = new QMessageBox(toQt(icon), titleOrDefault(title), text, QMessageBox::Ok);
    notice->setAttribute(Qt::WA_DeleteOnClose);
    // Modal for the operator's input, yet shown without an event loop of its own, so the
    // caller returns at once and the timers keep running.
    notice->setWindowModality(Qt::ApplicationModal);
    notices_.append(notice);
    notice->show();
}

MessageAnswer QtMessages::show(MessageIcon icon, MessageButtons buttons, const QString& title,
                               const QString& text)
{
    QMessageBox box(toQt(icon), titleOrDefault(title), text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    switch (buttons) {
    case MessageButtons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case MessageButtons::OkCancel:
    case MessageButtons::OkCancelDefaultCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case MessageButtons::YesNo:
    case MessageButtons::YesNoDefaultNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    }
    // The DefaultCancel and DefaultNo sets carry the same buttons as their plain ones; they differ
    // only in the default button that DefaultAnswer chooses here.
    box.setDefaultButton(toQt(DefaultAnswer(buttons)));
    switch (box.exec()) {
    case QMessageBox::Ok:
        return MessageAnswer::Ok;
    case QMessageBox::Yes:
        return MessageAnswer::Yes;
    case QMessageBox::No:
        return MessageAnswer::No;
    default:
        // Any other result, such as a box closed without pressing a button, counts as the set's
        // refusal: No for the yes/no sets, Cancel for the others.
        return buttons == MessageButtons::YesNo || buttons == MessageButtons::YesNoDefaultNo
                   ? MessageAnswer::No
                   : MessageAnswer::Cancel;
    }
}

} // namespace quorvel
