#include "MachineSelector.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace quorvel {

MachineSelector::MachineSelector(QWidget* parent) : QComboBox(parent)
{
    // Editable for the text's sake alone: selecting and copying it, and showing the
    // digits typed. Qt's completion and insertion would make a typed text a machine.
    setEditable(true);
    setCompleter(nullptr);
    setInsertPolicy(QComboBox::NoInsert);
    lineEdit()->setReadOnly(true);
    connect(this, &QComboBox::activated, this, &MachineSelector::machineChosen);
    connect(&typing_, &TypedMachineNumber::pendingChanged, this, &MachineSelector::showTyping);
    connect(&typing_, &TypedMachineNumber::completed, this, &MachineSelector::choose);
}

QString MachineSelector::machineText() const
{
    return currentIndex() >= 0 ? itemText(currentIndex()) : QString();
}

void MachineSelector::showTyping(const QString& digits)
{
    lineEdit()->setText(digits.isEmpty() ? machineText() : digits);
}

void MachineSelector::keyPressEvent(QKeyEvent* event)
{
    // A digit needs no modifier but Shift, which some keyboard layouts ask for.
    const bool plain = (event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == 0;
    if (plain && typing_.type(event->text())) {
        event->accept();
        return;
    }
    typing_.abandon();
    QComboBox::keyPressEvent(event);
}

void MachineSelector::focusOutEvent(QFocusEvent* event)
{
    typing_.abandon();
    QComboBox::focusOutEvent(event);
}

void MachineSelector::choose(const QString& digits)
{
    // A number no machine has leaves the chosen one, shown again already.
    const int index = findText(digits);
    if (index < 0)
        return;
    setCurrentIndex(index);
    emit machineChosen(index);
}

} // namespace quorvel
