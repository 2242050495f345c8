/*
 * Presents one HistoryReport to Qt views as a flat table model, with no editing. Display text,
 * tooltips, alignment, red text and bold rows are all read from the report's row indexes. Row
 * headers count records, skipping the total and the mark. setReport swaps the whole report inside
 * a model reset.
 */
#include "HistoryTable.h"

#include <QColor>
#include <QFont>

namespace quorvel {

HistoryTable::HistoryTable(HistoryReport report, QObject* parent)
    : QAbstractTableModel(parent), report_(std::move(report))
{}

void HistoryTable::setReport(HistoryReport report)
{
    // The reset pair makes attached views drop every cached row and column before the report is
    // swapped.
    beginResetModel();
    report_ = std::move(report);
    endResetModel();
}

int HistoryTable::rowCount(const QModelIndex& parent) const
{
    // A flat table: any valid parent has no children.
    return parent.isValid() ? 0 : report_.rowCount();
}

int HistoryTable::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : report_.columnCount();
}

QVariant HistoryTable::data(const QModelIndex& index, int role) const
{
    // Indexes outside the report give an empty value instead of reading past the rows.
    if (!index.isValid() || index.row() >= report_.rowCount() ||
        index.column() >= report_.columnCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return report_.text(index.row(), index.column());
    case Qt::ToolTipRole:
        // A long text (the content of a log entry) is cut at the column's edge: the whole of
        // it shows over the cell. Numbers are never cut.
        return report_.isNumberColumn(index.column()) ||
                       report_.text(index.row(), index.column()).isEmpty()
                   ? QVariant()
                   : QVariant(report_.text(index.row(), index.column()));
    case Qt::AccessibleDescriptionRole:
        // Gives screen readers the whole row as "title：text" pairs.
        return rowText(index.row());
    case Qt::TextAlignmentRole:
        // The mark row is left-aligned, even in a number column.
        return report_.isNumberColumn(index.column()) && index.row() != report_.markRow()
                   ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                   : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        return report_.isRed(index.row()) ? QVariant(QColor(Qt::red)) : QVariant();
    case Qt::FontRole:
        if (index.row() == report_.totalRow() || index.row() == report_.markRow()) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    default:
        return {};
    }
}

QVariant HistoryTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < report_.columnCount())
        return report_.titles()[section];
    if (orientation == Qt::Vertical && role == Qt::DisplayRole && section >= 0 &&
        section < report_.rowCount()) {
        // The rows are counted as records: "合计" and the mark of a changed log are none.
        if (section == report_.totalRow() || section == report_.markRow())
            return QString();
        const int mark = report_.markRow();
        // Rows after the mark are numbered one lower: with the mark at row 2, row 3 is shown as 3.
        return section + 1 - (mark >= 0 && mark < section ? 1 : 0);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

QString HistoryTable::rowText(int row) const
{
    if (row < 0 || row >= report_.rowCount())
        return {};
    if (row == report_.markRow())
        return report_.text(row, 0);
    QStringList parts;
    for (int column = 0; column < report_.columnCount(); ++column) {
        const QString text = report_.text(row, column);
        // Empty cells are left out, so a total row reads "交班时间：合计，笔数：…" with no empty operator
        // column.
        if (!text.isEmpty())
            parts.append(report_.titles()[column] + QStringLiteral("：") + text);
    }
    return parts.join(QStringLiteral("，"));
}

} // namespace quorvel
