#pragma once

#include <QHash>
#include <QList>
#include <QObject>

class QLineEdit;
class QPushButton;
class QWidget;

namespace quorvel {

// Which button Enter presses follows the control that has the focus, as the operators
// are used to: each control names its button, and an edit box taking the focus selects
// its whole text so that retyping replaces it. Qt's own auto-default rules are switched
// off for the buttons handed in, so that only these rules decide.
class FocusRules final : public QObject
{
public:
    FocusRules(QList<QPushButton*> buttons, QObject* parent);

    // The rules of an operator dialog: each button is the one Enter presses while it has
    // the focus, each of the boxes makes `boxButton` that one, and `boxButton` is it when
    // the dialog opens.
    static void install(QWidget* dialog, const QList<QPushButton*>& buttons,
                        const QList<QWidget*>& boxes, QPushButton* boxButton);

    // When `control` takes the focus, `defaultButton` becomes the one Enter presses.
    void add(QWidget* control, QPushButton* defaultButton);
    // Makes `button` the one Enter presses, and no other.
    void makeDefault(QPushButton* button) const;
    // Sends the operator back to a box to correct it: focus and the whole text selected,
    // also while the window is not active and so gets no focus event.
    static void correct(QLineEdit* edit);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<QPushButton*> buttons_;
    QHash<QObject*, QPushButton*> rules_;
};

} // namespace quorvel
