#pragma once

#include "sessions/TypedMachineNumber.h"

#include <QComboBox>

namespace quorvel {

// The machine selector "机器号：": the two-digit numbers of the machines, one of them chosen.
// A machine's two digits are typed here as on the list, and the digits typed so far show in
// the box, typed here or on the list. Its text is selected (Ctrl+A) and copied as in the
// other boxes, but never edited: what it names is a machine, never half a number.
class MachineSelector final : public QComboBox
{
    Q_OBJECT

public:
    explicit MachineSelector(QWidget* parent = nullptr);

    // The chosen machine's number, e.g. "05", or empty text while none is chosen; never the
    // digits being typed.
    [[nodiscard]] QString machineText() const;
    // Shows the digits typed on the list; empty text shows the chosen machine again.
    void showTyping(const QString& digits);
    // A half-typed number is dropped, as before a command.
    void abandonTyping() { typing_.abandon(); }

signals:
    // The operator chose the machine of this index: from the drop-down, with the arrows
    // or the wheel, or by typing its number.
    void machineChosen(int index);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void choose(const QString& digits);

    TypedMachineNumber typing_;
};

} // namespace quorvel
