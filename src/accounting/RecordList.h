#pragma once

#include "accounting/TextPool.h"
#include "platform/MoneySum.h"
#include "storage/WriteTrouble.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace quorvel {

class Ledger;

// The ledger's records as the ledger window lists them, one row per record in record
// order, with the sums of both money columns. Rows are kept compact and typed (a year of
// check-outs is a few hundred thousand of them); the texts are made when shown.
class RecordList final : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { Machine, Amount, Date, Operator, ChargeWay, ActualCharge, ColumnCount };

    explicit RecordList(QObject* parent = nullptr);

    // The six column titles, in order.
    [[nodiscard]] static const QStringList& titles();

    // Replaces the rows by every record of the ledger and sums both totals. False when the
    // ledger cannot be read (it is not open, or the file fails part way): then the list is
    // empty.
    [[nodiscard]] FileResult fill(Ledger& ledger);
    // No rows, both totals 0.
    void clear();

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role) const override;

    // A cell's text as the list shows it.
    [[nodiscard]] QString text(int row, int column) const;
    [[nodiscard]] float amount(int row) const { return rows_[index(row)].amount; }
    [[nodiscard]] float actualCharge(int row) const { return rows_[index(row)].actualCharge; }
    // The amounts as counted for the sums (MoneySum::tenThousandthsOf), made once per record.
    [[nodiscard]] std::optional<std::int64_t> amountCount(int row) const
    {
        return counted(rows_[index(row)].amountCount);
    }
    [[nodiscard]] std::optional<std::int64_t> actualChargeCount(int row) const
    {
        return counted(rows_[index(row)].actualChargeCount);
    }
    // The hour of the day of the record's "日期"; nothing when it holds no date-time.
    [[nodiscard]] std::optional<int> hourOf(int row) const;

    // The sums of the columns "金额" and "实际收费".
    [[nodiscard]] const MoneySum& amountTotal() const { return amountTotal_; }
    [[nodiscard]] const MoneySum& actualTotal() const { return actualTotal_; }

private:
    // No count: MoneySum::tenThousandthsOf never gives the lowest 64-bit number.
    static constexpr std::int64_t Uncounted = std::numeric_limits<std::int64_t>::min();

    // One record: texts as numbers of the pool; the date as whole seconds since the start
    // of the Julian day count, or, when it holds no date-time, -1 - the number of its text.
    struct Row
    {
        std::int64_t amountCount = Uncounted;
        std::int64_t actualChargeCount = Uncounted;
        std::uint32_t machine = 0;
        std::uint32_t operatorName = 0;
        std::uint32_t chargeWay = 0;
        float amount = 0;
        float actualCharge = 0;
        std::int64_t date = -1;
    };

    [[nodiscard]] static std::size_t index(int row) { return static_cast<std::size_t>(row); }
    [[nodiscard]] QString dateText(const Row& row) const;
    [[nodiscard]] static std::optional<std::int64_t> counted(std::int64_t count)
    {
        return count == Uncounted ? std::nullopt : std::optional(count);
    }

    std::vector<Row> rows_;
    TextPool texts_;
    MoneySum amountTotal_;
    MoneySum actualTotal_;
};

} // namespace quorvel
