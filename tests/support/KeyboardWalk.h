#pragma once

#include "Patience.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QSet>
#include <QStringList>
#include <QTabWidget>
#include <QTest>
#include <QWidget>

namespace quorvel::test {

// The name a control goes by in a test: its objectName; the parts Qt builds inside a
// control (an editable drop-down's edit box, a tab control's tab bar) go by the control's.
inline QString controlName(const QWidget* widget)
{
    while (widget != nullptr && widget->parentWidget() != nullptr &&
           (widget->objectName().isEmpty() || widget->objectName().startsWith(u"qt_")) &&
           (qobject_cast<QComboBox*>(widget->parentWidget()) != nullptr ||
            qobject_cast<QAbstractSpinBox*>(widget->parentWidget()) != nullptr ||
            qobject_cast<QTabWidget*>(widget->parentWidget()) != nullptr))
        widget = widget->parentWidget();
    return widget == nullptr ? QString() : widget->objectName();
}

// Makes the window the active one and gives `first` the focus, as a person's click would.
inline bool focusIn(QWidget& window, QWidget& first)
{
    window.activateWindow();
    // Activation reaches the window through the window system's queue, after any earlier
    // request still in it.
    if (!QTest::qWaitFor([&window] { return window.isActiveWindow(); }, PatienceMs))
        return false;
    first.setFocus(Qt::MouseFocusReason);
    return QApplication::focusWidget() == &first ||
           (first.focusProxy() != nullptr && QApplication::focusWidget() == first.focusProxy());
}

// The controls that Tab (or Shift+Tab) visits from the one with the focus, pressing it
// until the focus comes back, or at most `limit` times. A control that Tab walks within
// (the parts of a date) counts once.
inline QStringList tabWalk(bool backwards = false, int limit = 60)
{
    QStringList visited;
    const QWidget* start = QApplication::focusWidget();
    const QWidget* previous = start;
    for (int press = 0; press < limit && QApplication::focusWidget() != nullptr; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab,
                        backwards ? Qt::ShiftModifier : Qt::NoModifier);
        const QWidget* now = QApplication::focusWidget();
        if (now == previous)
            continue;
        visited.append(controlName(now));
        previous = now;
        if (now == start)
            break;
    }
    if (visited.isEmpty() && QApplication::focusWidget() == start) // the window's only control
        visited.append(controlName(start));
    return visited;
}

// Every control of the window that Tab may stop on now: shown, enabled, taking the
// focus from Tab.
inline QSet<QString> tabStops(const QWidget& window)
{
    QSet<QString> stops;
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        if (widget->isVisibleTo(&window) && widget->isEnabled() &&
            (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus &&
            widget->focusProxy() == nullptr)
            stops.insert(controlName(widget));
    }
    return stops;
}

} // namespace quorvel::test
