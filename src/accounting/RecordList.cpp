/*
 * Fills and serves the ledger's record table. fill reads each ledger record once and stores it as
 * a compact Row, with its texts kept in a TextPool, while both money columns are added to
 * MoneySums. Cell texts, the date included, are rebuilt from the Row whenever the view or the
 * export asks for them. The date is stored as one signed number: either seconds since the start of
 * the Julian day count, or a negative reference to its stored text. hourOf reads the hour directly
 * from that number.
 */
#include "RecordList.h"

#include "platform/Numbers.h"
#include "storage/Ledger.h"

namespace quorvel {
namespace {

// Used to pack a Julian day and a time of day into a single count of seconds.
constexpr std::int64_t SecondsPerDay = 86400;

} // namespace

RecordList::RecordList(QObject* parent) : QAbstractTableModel(parent) {}

const QStringList& RecordList::titles()
{
    static const QStringList titles{QStringLiteral("机器号"),   QStringLiteral("金额"),
                                    QStringLiteral("日期"),     QStringLiteral("管理员"),
                                    QStringLiteral("收费方式"), QStringLiteral("实际收费")};
    return titles;
}

FileResult RecordList::fill(Ledger& ledger)
{
    // The model reset brackets the whole read, so attached views never see a half-filled list.
    beginResetModel();
    rows_.clear();
    texts_.clear();
    amountTotal_ = {};
    actualTotal_ = {};
    // readAll calls the lambda once per record, in record order; each call appends one row and
    // adds to both totals.
    const FileResult read = ledger.readAll([&](const Ledger::Row& record) {
        Row row;
        row.machine = texts_.add(record.machine());
        row.amount = record.amount().value;
        // Julian day 2460000 at 10:30:15 gives 2460000*86400 + 37815 = 212544037815, with
        // milliseconds dropped by the division by 1000. A date text without a date-time that gets
        // pool number 5 is stored as -6.
        if (const std::optional<StoredDateTime> date = record.date())
            row.date =
                date->date.toJulianDay() * SecondsPerDay + date->time.msecsSinceStartOfDay() / 1000;
        else // shown as it is stored
            row.date = -1 - static_cast<std::int64_t>(texts_.add(record.dateText()));
        row.operatorName = texts_.add(record.operatorName());
        row.chargeWay = texts_.add(record.chargeWay());
        row.actualCharge = record.actualCharge().value;
        // Each amount is counted once, here, for the totals, and the count is kept in the row so
        // it is not made again later.
        const std::optional<std::int64_t> amount = MoneySum::tenThousandthsOf(row.amount);
        const std::optional<std::int64_t> actual = MoneySum::tenThousandthsOf(row.actualCharge);
        // An amount with no exact count is stored as Uncounted, so amountCount reports it as
        // empty, and the total goes on as an approximate sum from then on.
        row.amountCount = amount.value_or(Uncounted);
        row.actualChargeCount = actual.value_or(Uncounted);
        amountTotal_.add(row.amount, amount);
        actualTotal_.add(row.actualCharge, actual);
        rows_.push_back(row);
    });
    if (!read) {
        // A ledger read only halfway would show totals that are not the takings.
        rows_.clear();
        texts_.clear();
        amountTotal_ = {};
        actualTotal_ = {};
    }
    // Gives back the vector's spare growth capacity, after a failed read as well.
    rows_.shrink_to_fit();
    endResetModel();
    return read;
}

void RecordList::clear()
{
    beginResetModel();
    // Assigning an empty vector, unlike calling clear(), also releases the rows' storage.
    rows_ = {};
    texts_.clear();
    amountTotal_ = {};
    actualTotal_ = {};
    endResetModel();
}

int RecordList::rowCount(const QModelIndex& parent) const
{
    // A flat table: only the invalid root index has rows.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int RecordList::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant RecordList::data(const QModelIndex& index, int role) const
{
    // Rows past the end give nothing, but the column is not checked here; text returns an empty
    // string for any column outside the six.
    if (!index.isValid() || index.row() >= rowCount() || role != Qt::DisplayRole)
        return {};
    return text(index.row(), index.column());
}

QVariant RecordList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < ColumnCount)
        return titles()[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

QString RecordList::text(int row, int column) const
{
    // The row is not checked, so callers must pass a number from 0 to rowCount() - 1.
    const Row& record = rows_[index(row)];
    switch (column) {
    case Machine:
        return texts_.text(record.machine);
    case Amount:
        // Money is shown through StoredMoney's text of the float, the same text the CSV export
        // writes.
        return StoredMoney{record.amount}.text();
    case Date:
        return dateText(record);
    case Operator:
        return texts_.text(record.operatorName);
    case ChargeWay:
        return texts_.text(record.chargeWay);
    case ActualCharge:
        return StoredMoney{record.actualCharge}.text();
    default:
        return {};
    }
}

std::optional<int> RecordList::hourOf(int row) const
{
    // A negative date holds a text number, not a time, so it has no hour.
    const std::int64_t date = rows_[index(row)].date;
    if (date < 0)
        return std::nullopt;
    // The seconds within the day divided by 3600: 37815 seconds gives hour 10.
    return static_cast<int>(date % SecondsPerDay / 3600);
}

QString RecordList::dateText(const Row& row) const
{
    // This undoes the negative encoding: -6 gives text number 5.
    if (row.date < 0)
        return texts_.text(static_cast<std::uint32_t>(-1 - row.date));
    // Splits the seconds back into a Julian day and a time of day, in whole seconds only, since
    // fill dropped the milliseconds.
    const StoredDateTime date{
        QDate::fromJulianDay(row.date / SecondsPerDay),
        QTime::fromMSecsSinceStartOfDay(static_cast<int>(row.date % SecondsPerDay) * 1000)};
    return date.text();
}

} // namespace quorvel
