#include "HistoryTable.h"

#include <QColor>
#include <QFont>

namespace quorvel {

HistoryTable::HistoryTable(HistoryReport report, QObject* parent)
    : QAbstractTableModel(parent), report_(std::move(report))
{}

void HistoryTable::setReport(HistoryReport report)
{
    beginResetModel();
    report_ = std::move(report);
    endResetModel();
}

int HistoryTable::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : report_.rowCount();
}

int HistoryTable::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : report_.columnCount();
}

QVariant HistoryTable::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= report_.rowCount() ||
        index.column() >= report_.columnCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return report_.text(index.row(), index.column());
    case Qt::TextAlignmentRole:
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
    return QAbstractTableModel::headerData(section, orientation, role);
}

} // namespace quorvel
