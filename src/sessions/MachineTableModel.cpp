/*
 * Serves the machine rows to a Qt view as a flat table: rows_ holds each row's cell texts and
 * warned_ a parallel flag per row. Every read goes through hasRow, so a row outside the table
 * yields an empty QVariant or empty text rather than an index error. Writers tell the view only
 * about the roles they touch: the display role for text, the background and foreground roles for
 * the warning flag. setRows instead resets the whole model.
 */
#include "MachineTableModel.h"

#include <QBrush>
#include <algorithm>

namespace quorvel {
namespace {

// Shared, not built anew: the tick changes two cells of every running row at every pass.
const QList<int>& DisplayRole()
{
    static const QList<int> roles{Qt::DisplayRole};
    return roles;
}

} // namespace

int MachineTableModel::rowCount(const QModelIndex& parent) const
{
    // Any valid parent gets zero rows, since a flat table has no children under its cells.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int MachineTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : MachineColumnCount;
}

QVariant MachineTableModel::data(const QModelIndex& index, int role) const
{
    // The column bound keeps the cast to MachineColumn below within the enumeration's cells.
    if (!index.isValid() || !hasRow(index.row()) || index.column() >= MachineColumnCount)
        return {};
    // The tooltip repeats the cell text, so a cell cut short by its column's width can still be
    // read whole.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return rows_.at(index.row()).cell(static_cast<MachineColumn>(index.column()));
    if (role == Qt::BackgroundRole && isWarned(index.row()))
        return QBrush(WarningBackground);
    if (role == Qt::ForegroundRole && isWarned(index.row()))
        return QBrush(WarningText);
    return {};
}

QVariant MachineTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
        section >= MachineColumnCount)
        return {};
    return columnTitles().at(section);
}

QString MachineTableModel::cellText(int row, MachineColumn column) const
{
    return hasRow(row) ? rows_.at(row).cell(column) : QString();
}

void MachineTableModel::setCell(int row, MachineColumn column, const QString& text)
{
    if (!hasRow(row))
        return;
    QString& cell = rows_[row].cell(column);
    // Equal text returns without a signal, so rewriting an unchanged cell costs the view nothing.
    if (cell == text)
        return;
    cell = text;
    const QModelIndex changed = index(row, static_cast<int>(column));
    emit dataChanged(changed, changed, DisplayRole());
}

void MachineTableModel::setRow(int row, const MachineRow& value)
{
    if (!hasRow(row))
        return;
    rows_[row] = value;
    emit dataChanged(index(row, 0), index(row, MachineColumnCount - 1), DisplayRole());
}

void MachineTableModel::setRows(QList<MachineRow> rows)
{
    // Both lists are replaced between the reset calls, so views drop every old index at once.
    // warned_ is rebuilt to the new row count, all false, so warned_.at(row) in isWarned stays in
    // range for every row hasRow accepts.
    beginResetModel();
    rows_ = std::move(rows);
    warned_ = QList<bool>(rows_.size(), false);
    endResetModel();
}

void MachineTableModel::setWarned(int row, bool warned)
{
    // An unchanged flag returns early and spares a repaint of the row.
    if (!hasRow(row) || warned_.at(row) == warned)
        return;
    warned_[row] = warned;
    emit dataChanged(index(row, 0), index(row, MachineColumnCount - 1),
                     {Qt::BackgroundRole, Qt::ForegroundRole});
}

bool MachineTableModel::isWarned(int row) const
{
    return hasRow(row) && warned_.at(row);
}

int MachineTableModel::idleCount() const
{
    return static_cast<int>(std::count_if(rows_.cbegin(), rows_.cend(), [](const MachineRow& row) {
        return row.state == SessionState::Idle;
    }));
}

const QStringList& MachineTableModel::columnTitles()
{
    static const QStringList titles{
        QStringLiteral("机器"), QStringLiteral("状态"), QStringLiteral("时间"),
        QStringLiteral("用时"), QStringLiteral("金额"), QStringLiteral("定时"),
        QStringLiteral("押金"), QStringLiteral("日期"), QStringLiteral("备注"),
    };
    return titles;
}

const QList<int>& MachineTableModel::columnWidths()
{
    static const QList<int> widths{100, 80, 90, 90, 100, 100, 80, 120, 200};
    return widths;
}

} // namespace quorvel
