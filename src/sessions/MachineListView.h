#pragma once

#include "sessions/TypedMachineNumber.h"

#include <QTableView>

namespace quorvel {

// The machine table on screen, for an operator with one hand on the keyboard: the arrows,
// Page Up/Down and Home/End move the current row, Home and End to the first and the last
// machine, and a machine's two digits typed make its row current (a pause between them
// starts afresh). Each of these is told as `rowChosen`, as a click is by `clicked`, so that
// both make the row the one the commands act on. Tab leaves the list rather than walking
// its cells.
class MachineListView final : public QTableView
{
    Q_OBJECT

public:
    explicit MachineListView(QWidget* parent = nullptr);

    // A half-typed machine number is dropped, as before a command.
    void abandonTyping() { typing_.abandon(); }

signals:
    // The operator moved the current row with the keyboard.
    void rowChosen();
    // The digits of a machine's number typed so far; empty once it is complete or dropped.
    void typing(const QString& digits);

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyboardSearch(const QString& search) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void choose(const QString& digits);

    TypedMachineNumber typing_;
};

} // namespace quorvel
