#include "FocusReturn.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace quorvel {

FocusReturn::FocusReturn(QWidget& home) : home_(&home)
{
    qApp->installEventFilter(this);
}

FocusReturn::~FocusReturn()
{
    qApp->removeEventFilter(this);
}

bool FocusReturn::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::Hide)
        return false;
    const auto* window = qobject_cast<const QWidget*>(watched);
    if (window == nullptr || !window->isWindow())
        return false;
    if (type == QEvent::Show) {
        if (window->isModal()) {
            QWidget* active = QApplication::activeWindow();
            openedFrom_.insert(window, active != window ? active : nullptr);
        }
        return false;
    }
    const auto opened = openedFrom_.constFind(window);
    if (opened == openedFrom_.cend())
        return false;
    const QPointer<QWidget> openedFrom = *opened;
    openedFrom_.erase(opened);
    // Decided once the event loop runs again: a dialog that closes right behind its message
    // box (a switch to a busy machine) is hidden by then too, and the focus goes past both.
    QMetaObject::invokeMethod(
        this, [this, openedFrom] { giveBack(openedFrom); }, Qt::QueuedConnection);
    return false;
}

void FocusReturn::giveBack(const QPointer<QWidget>& openedFrom)
{
    QWidget* target = QApplication::activeModalWidget();
    if (target == nullptr) {
        // The window it was opened from, else the nearest of its owners still shown.
        for (QWidget* candidate = openedFrom; candidate != nullptr && target == nullptr;
             candidate = candidate->parentWidget()) {
            if (candidate->window()->isVisible())
                target = candidate->window();
        }
    }
    if (target == nullptr)
        target = home_;
    if (target == nullptr || !target->isVisible() || QApplication::activeWindow() == target)
        return;
    target->activateWindow();
}

} // namespace quorvel
