#include "MachineListView.h"

#include "sessions/MachineRow.h"

#include <QKeyEvent>

namespace quorvel {
namespace {

bool movesTheCursor(int key)
{
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        return false;
    }
}

} // namespace

MachineListView::MachineListView(QWidget* parent) : QTableView(parent)
{
    setTabKeyNavigation(false);
    connect(&typing_, &TypedMachineNumber::pendingChanged, this, &MachineListView::typing);
    connect(&typing_, &TypedMachineNumber::completed, this, &MachineListView::choose);
}

QModelIndex MachineListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    // A row is a machine: Home and End go to the first and the last one, not along the row.
    if ((cursorAction == MoveHome || cursorAction == MoveEnd) && model() != nullptr) {
        const int rows = model()->rowCount(rootIndex());
        if (rows == 0)
            return {};
        const int column = currentIndex().isValid() ? currentIndex().column() : 0;
        return model()->index(cursorAction == MoveHome ? 0 : rows - 1, column, rootIndex());
    }
    return QTableView::moveCursor(cursorAction, modifiers);
}

void MachineListView::keyPressEvent(QKeyEvent* event)
{
    const bool move = movesTheCursor(event->key());
    if (move)
        typing_.abandon();
    QTableView::keyPressEvent(event);
    if (move && event->isAccepted() && currentIndex().isValid())
        emit rowChosen();
}

void MachineListView::keyboardSearch(const QString& search)
{
    // Two digits name a machine, as its label shows them; anything else starts afresh.
    if (model() == nullptr || !typing_.type(search))
        typing_.abandon();
}

void MachineListView::choose(const QString& digits)
{
    const QString label = MachineLabel(digits.toInt());
    // Past 99 machines two share the digits: the next one after the current row is found,
    // so that typing them again goes on to the other.
    const int rows = model()->rowCount(rootIndex());
    const int start = currentIndex().isValid() ? currentIndex().row() + 1 : 0;
    for (int step = 0; step < rows; ++step) {
        const QModelIndex candidate = model()->index((start + step) % rows, 0, rootIndex());
        if (candidate.data().toString() == label) {
            setCurrentIndex(candidate);
            emit rowChosen();
            return;
        }
    }
}

void MachineListView::mousePressEvent(QMouseEvent* event)
{
    typing_.abandon();
    QTableView::mousePressEvent(event);
}

void MachineListView::focusOutEvent(QFocusEvent* event)
{
    typing_.abandon();
    QTableView::focusOutEvent(event);
}

} // namespace quorvel
