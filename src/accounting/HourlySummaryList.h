#pragma once

#include "platform/MoneySum.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <array>
#include <cstdint>

namespace quorvel {

class RecordList;

// The takings by hour of the day, records of every date added together: 24 rows, hours
// 0 to 23, each with the number of records and the sums of both money columns.
class HourlySummaryList final : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { Hour, Count, Amount, ActualCharge, ColumnCount };
    static constexpr int HourCount = 24;

    struct Figures
    {
        std::int64_t count = 0;
        MoneySum amount;
        MoneySum actualCharge;
    };

    explicit HourlySummaryList(QObject* parent = nullptr);

    [[nodiscard]] static const QStringList& titles();

    // Rebuilds the 24 rows from the records of the list; a record whose "日期" holds no
    // date-time is left out.
    void fill(const RecordList& records);

    [[nodiscard]] const Figures& hour(int hour) const
    {
        return hours_[static_cast<std::size_t>(hour)];
    }
    [[nodiscard]] QString text(int row, int column) const;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role) const override;

private:
    std::array<Figures, HourCount> hours_{};
};

} // namespace quorvel
