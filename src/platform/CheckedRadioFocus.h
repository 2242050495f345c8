#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QAbstractButton;
class QWidget;

namespace quorvel {

// Tab stops once in a group of radio buttons, on the checked one; the arrows move within
// the group and check as they go. Qt stops on every button, so that Tab and then Space
// would change a choice the operator only passed through. A group is the checkable buttons
// of one exclusive button group, or the auto-exclusive radio buttons of one parent.
class CheckedRadioFocus final : public QObject
{
public:
    // For every group of radio buttons in `window`, now and whenever a check changes.
    static void install(QWidget& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CheckedRadioFocus(QList<QAbstractButton*> group, QObject* parent);
    // Only the checked button, or the first while none is, takes the focus from Tab.
    void follow();

    QList<QPointer<QAbstractButton>> group_;
};

} // namespace quorvel
