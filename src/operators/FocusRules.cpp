/*
 * Keeps one default button per dialog in step with the focused control. An event filter looks up
 * the control's button in rules_ on each FocusIn. install creates the rules as a child of the
 * dialog, so they go with it, and makes the box button the default at once.
 */
#include "FocusRules.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>

namespace quorvel {

FocusRules::FocusRules(QList<QPushButton*> buttons, QObject* parent)
    : QObject(parent), buttons_(std::move(buttons))
{
    // With auto-default off, Qt no longer makes a focused button the default, which leaves
    // makeDefault as the only thing that sets it.
    for (QPushButton* button : buttons_)
        button->setAutoDefault(false);
}

void FocusRules::install(QWidget* dialog, const QList<QPushButton*>& buttons,
                         const QList<QWidget*>& boxes, QPushButton* boxButton)
{
    auto* rules = new FocusRules(buttons, dialog); // the dialog's child, gone with it
    for (QWidget* box : boxes)
        rules->add(box, boxButton);
    for (QPushButton* button : buttons)
        rules->add(button, button);
    rules->makeDefault(boxButton);
}

void FocusRules::add(QWidget* control, QPushButton* defaultButton)
{
    // QHash::insert replaces an earlier rule for the same control, so the last add wins.
    rules_.insert(control, defaultButton);
    control->installEventFilter(this);
}

void FocusRules::makeDefault(QPushButton* button) const
{
    // The others are cleared first, so at most one of buttons_ stays default.
    for (QPushButton* other : buttons_) {
        if (other != button)
            other->setDefault(false);
    }
    button->setDefault(true);
}

void FocusRules::correct(QLineEdit* edit)
{
    edit->setFocus();
    edit->selectAll();
}

bool FocusRules::eventFilter(QObject* watched, QEvent* event)
{
    // A combo box's own popup taking and giving back the focus is no change of control.
    if (event->type() == QEvent::FocusIn &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
        // value() gives null for a control without a rule, and its focus then leaves the default
        // unchanged.
        if (QPushButton* button = rules_.value(watched))
            makeDefault(button);
        if (auto* edit = qobject_cast<QLineEdit*>(watched))
            edit->selectAll();
    }
    // Passing the base result on means the control still receives its focus event.
    return QObject::eventFilter(watched, event);
}

} // namespace quorvel
