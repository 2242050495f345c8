/*
 * Table model of totals per hour. fill() walks a RecordList, puts each row into the bucket for its
 * hour, counts it and adds its amount and actual charge, inside a model reset. The table always
 * has HourCount rows, one per hour and shown read-only, whether the hour has records or not.
 */
#include "HourlySummaryList.h"

#include "accounting/RecordList.h"

namespace quorvel {

HourlySummaryList::HourlySummaryList(QObject* parent) : QAbstractTableModel(parent) {}

const QStringList& HourlySummaryList::titles()
{
    static const QStringList titles{QStringLiteral("时间"), QStringLiteral("数目"),
                                    QStringLiteral("总金额"), QStringLiteral("实际金额")};
    return titles;
}

void HourlySummaryList::fill(const RecordList& records)
{
    beginResetModel();
    // Every bucket is zeroed inside the reset, so a second fill never adds to the first.
    hours_ = {};
    for (int row = 0; row < records.rowCount(); ++row) {
        const std::optional<int> hour = records.hourOf(row);
        // Records with no hour are left out of every bucket and every count.
        if (!hour)
            continue;
        Figures& figures = hours_[static_cast<std::size_t>(*hour)];
        ++figures.count;
        figures.amount.add(records.amount(row), records.amountCount(row));
        figures.actualCharge.add(records.actualCharge(row), records.actualChargeCount(row));
    }
    endResetModel();
}

QString HourlySummaryList::text(int row, int column) const
{
    const Figures& figures = hour(row);
    switch (column) {
    case Hour:
        return QString::number(row);
    case Count:
        return QString::number(figures.count);
    case Amount:
        return figures.amount.text();
    case ActualCharge:
        return figures.actualCharge.text();
    default:
        return {};
    }
}

int HourlySummaryList::rowCount(const QModelIndex& parent) const
{
    // A flat table: no item has children.
    return parent.isValid() ? 0 : HourCount;
}

int HourlySummaryList::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant HourlySummaryList::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    return text(index.row(), index.column());
}

QVariant HourlySummaryList::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only the horizontal titles are supplied; the vertical header falls back to the base class's
    // numbering.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < ColumnCount)
        return titles()[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

} // namespace quorvel
