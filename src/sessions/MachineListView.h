#pragma once

#include <QTableView>

namespace quorvel {

// The machine table on screen, for an operator with one hand on the keyboard: the arrows,
// Page Up/Down and Home/End move the current row, Home and End to the first and the last
// machine, and a machine's two digits typed make its row current. Each of these is told as
// `rowChosen`, as a click is by `clicked`, so that both make the row the one the commands
// act on. Tab leaves the list rather than walking its cells.
class MachineListView final : public QTableView
{
    Q_OBJECT

public:
    explicit MachineListView(QWidget* parent = nullptr);

signals:
    // The operator moved the current row with the keyboard.
    void rowChosen();

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyboardSearch(const QString& search) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // The first of a machine's two digits, while the second is awaited.
    QString typedDigit_;
};

} // namespace quorvel
