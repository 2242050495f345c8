#include "LimitWarnings.h"

#include "platform/Numbers.h"
#include "sessions/MachineTableModel.h"
#include "storage/SettingsFile.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace quorvel {
namespace {

// Whether the changed cells [first, last] hold `column`.
bool covers(int first, int last, MachineColumn column)
{
    const int index = static_cast<int>(column);
    return first <= index && index <= last;
}

} // namespace

LimitWarnings::LimitWarnings(MachineTableModel& table, QObject* parent)
    : QObject(parent), table_(table), minutes_(SettingsFile::DefaultLimitWarning)
{
    connect(&table_, &MachineTableModel::dataChanged, this, &LimitWarnings::cellsChanged);
    connect(&table_, &MachineTableModel::modelReset, this,
            [this] { batch([this] { recheckAll(); }); });
}

template <typename Change> void LimitWarnings::batch(Change change)
{
    ++batchDepth_;
    change();
    if (--batchDepth_ == 0 && std::exchange(changed_, false))
        emit changed();
}

void LimitWarnings::noteChange()
{
    changed_ = true;
    if (batchDepth_ == 0 && std::exchange(changed_, false))
        emit changed();
}

void LimitWarnings::setMinutes(int minutes)
{
    if (minutes == minutes_)
        return;
    minutes_ = minutes;
    batch([this] { recheckAll(); });
}

void LimitWarnings::startPass()
{
    ++batchDepth_;
    rows_.resize(static_cast<std::size_t>(table_.rowCount()));
}

bool LimitWarnings::finishPass()
{
    leftRows_.clear();
    if (--batchDepth_ == 0 && std::exchange(changed_, false))
        emit changed();
    return std::exchange(started_, false);
}

std::optional<int> LimitWarnings::warnedMinutes(double left) const
{
    // At the limit the alarm takes over; a limit far ahead is no matter for a warning.
    if (!Numbers::lessThan(0.0, left) || Numbers::lessThan(minutes_, left))
        return std::nullopt;
    // A started minute counts as a minute left: a limit of 90.5 at 90 minutes used has one.
    return std::max(1, static_cast<int>(std::ceil(left - Numbers::Tolerance)));
}

void LimitWarnings::observe(int row, const MachineRow& cells, double limitMinutes,
                            int elapsedMinutes)
{
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size())
        return;
    const std::optional<int> remaining = warnedMinutes(limitMinutes - elapsedMinutes);
    if (!remaining) {
        drop(row);
        return;
    }
    Warning& warning = rows_[row];
    if (warning.remaining == 0) {
        warning.session = cells.startDate + u' ' + cells.startTime;
        // A session that has only moved here was warned, and heard, on its old machine.
        if (!leftRows_.removeOne(warning.session))
            started_ = true;
    }
    warn(row, *remaining, elapsedMinutes);
}

void LimitWarnings::warn(int row, int remaining, int elapsed)
{
    Warning& warning = rows_[row];
    warning.elapsed = elapsed;
    // Painted again even when nothing else changes: new rows of the table come unpainted.
    table_.setWarned(row, true);
    if (warning.remaining == remaining)
        return;
    warning.remaining = remaining;
    noteChange();
}

void LimitWarnings::stop(int row)
{
    rows_[row] = Warning{};
    table_.setWarned(row, false);
    noteChange();
}

void LimitWarnings::recheck(int row)
{
    if (!isWarned(row))
        return;
    if (!table_.hasRow(row) || table_.row(row).state != SessionState::Limited) {
        leftRows_.append(rows_[row].session);
        stop(row);
        return;
    }
    const Warning& warning = rows_[row];
    const std::optional<int> remaining =
        warnedMinutes(Numbers::toNumber(table_.row(row).limitMinutes) - warning.elapsed);
    if (remaining)
        warn(row, *remaining, warning.elapsed);
    else
        stop(row);
}

void LimitWarnings::recheckAll()
{
    for (std::size_t row = 0; row < rows_.size(); ++row)
        recheck(static_cast<int>(row));
}

void LimitWarnings::cellsChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                 const QList<int>& roles)
{
    // Only the texts decide, and of them only the state and the limit: the tick's own
    // elapsed and amount cells change at every pass, and the painting asked for here comes
    // back as a change of colours.
    if (!roles.isEmpty() && !roles.contains(Qt::DisplayRole))
        return;
    const int first = topLeft.column();
    const int last = bottomRight.column();
    if (!covers(first, last, MachineColumn::State) &&
        !covers(first, last, MachineColumn::LimitMinutes))
        return;
    batch([&] {
        for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
            recheck(row);
    });
}

int LimitWarnings::remainingMinutes(int row) const
{
    return row >= 0 && static_cast<std::size_t>(row) < rows_.size() ? rows_[row].remaining : 0;
}

QStringList LimitWarnings::lines() const
{
    QStringList result;
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        if (rows_[row].remaining > 0)
            result.append(MachineNumberText(static_cast<int>(row) + 1) +
                          QStringLiteral("号机器还有") + QString::number(rows_[row].remaining) +
                          QStringLiteral("分钟到时间"));
    }
    return result;
}

} // namespace quorvel
