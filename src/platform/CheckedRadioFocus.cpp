#include "CheckedRadioFocus.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHash>
#include <QRadioButton>

namespace quorvel {

void CheckedRadioFocus::install(QWidget& window)
{
    QList<QObject*> keys;
    QHash<QObject*, QList<QAbstractButton*>> groups;
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        QObject* key = nullptr;
        if (button->group() != nullptr && button->group()->exclusive())
            key = button->group();
        else if (qobject_cast<QRadioButton*>(button) != nullptr && button->autoExclusive())
            key = button->parentWidget();
        if (key == nullptr || !button->isCheckable())
            continue;
        if (!groups.contains(key))
            keys.append(key);
        groups[key].append(button);
    }
    for (QObject* key : keys)
        new CheckedRadioFocus(groups.value(key), &window); // the window's child, gone with it
}

CheckedRadioFocus::CheckedRadioFocus(QList<QAbstractButton*> group, QObject* parent)
    : QObject(parent)
{
    for (QAbstractButton* button : group) {
        group_.append(button);
        connect(button, &QAbstractButton::toggled, this, &CheckedRadioFocus::follow);
        button->installEventFilter(this);
    }
    follow();
}

bool CheckedRadioFocus::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::FocusIn)
        return QObject::eventFilter(watched, event);
    // Qt hands the Tab stop to whichever button of the group takes the focus, checked or
    // not (the window given back its focus, say): it goes back to the checked one once
    // the button has had its event.
    const bool handled = watched->event(event);
    follow();
    return handled;
}

void CheckedRadioFocus::follow()
{
    QAbstractButton* stop = nullptr;
    for (const QPointer<QAbstractButton>& button : std::as_const(group_)) {
        if (!button)
            continue;
        if (button->isChecked()) {
            stop = button;
            break;
        }
        if (stop == nullptr)
            stop = button;
    }
    // The others still take the focus from a click and from the arrows.
    for (const QPointer<QAbstractButton>& button : std::as_const(group_)) {
        if (button)
            button->setFocusPolicy(button == stop ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

} // namespace quorvel
