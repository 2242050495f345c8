#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class QModelIndex;

namespace quorvel {

class MachineTableModel;
struct MachineRow;

// The warning before a time-limited session runs out, so that the operator can offer a
// top-up before the customer's screen has to be stopped.
//
// A "限时" row whose remaining minutes fall to the setting or below, and are still above 0,
// is warned once: the table paints it (MachineTableModel::isWarned), it has a line in the
// main window's notice, "03号机器还有4分钟到时间", and the tick plays a short sound. The
// line's minutes count down with the ticks. The warning ends when the row reaches its
// limit (the alarm takes over), stops being time-limited (the session ended, moved to
// another machine or changed to "计时"), or a top-up moves its limit back beyond the
// setting; the row may then be warned again.
//
// A session moved to another machine is warned there from the next tick on, under the
// new machine's number, but without a second sound: it is the same session.
//
// The tick reports on every row at every pass. What the commands change between two
// ticks is seen at once through the table's signals, so that no line outlives its
// session by a tick.
class LimitWarnings final : public QObject
{
    Q_OBJECT

public:
    explicit LimitWarnings(MachineTableModel& table, QObject* parent = nullptr);

    // Minutes before its limit at which a session is warned; 0 turns the warning off. A
    // change ends the warnings that no longer qualify; new ones begin at the next tick.
    void setMinutes(int minutes);
    [[nodiscard]] int minutes() const { return minutes_; }

    // One pass of the tick: startPass, then for each row either observe or drop, then
    // finishPass. Listeners hear of the pass's changes once, at its end.
    void startPass();
    // A "限时" row whose limit of `limitMinutes` lies ahead of the `elapsedMinutes` used.
    void observe(int row, const MachineRow& cells, double limitMinutes, int elapsedMinutes);
    // Any other row: idle, timed, due for check-out, or at its limit this very pass.
    void drop(int row)
    {
        if (row >= 0 && static_cast<std::size_t>(row) < rows_.size() && rows_[row].remaining > 0)
            stop(row);
    }
    // Whether a row began to be warned in the pass: the sound plays once for all of them.
    [[nodiscard]] bool finishPass();

    [[nodiscard]] bool isWarned(int row) const { return remainingMinutes(row) > 0; }
    // The minutes a warned row has left as its line shows them; 0 for a row not warned.
    [[nodiscard]] int remainingMinutes(int row) const;
    // The notice's lines, in the table's order: "03号机器还有4分钟到时间".
    [[nodiscard]] QStringList lines() const;

signals:
    // The warned rows or their minutes changed: at most once per tick, or at once after a
    // command changed a warned row.
    void changed();

private:
    struct Warning
    {
        int remaining = 0; // whole minutes left, shown; 0 while the row is not warned
        int elapsed = 0;   // the minutes used at the last tick
        QString session;   // its start date and time, which move with it to another machine
    };

    // The minutes to show when `left` minutes before the limit are to be warned of.
    [[nodiscard]] std::optional<int> warnedMinutes(double left) const;
    void warn(int row, int remaining, int elapsed);
    void stop(int row);
    // A warned row as a command left it: its state and limit against the minutes used at
    // the last tick.
    void recheck(int row);
    void recheckAll();
    void cellsChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                      const QList<int>& roles);
    void noteChange();
    // Runs `change`, then tells the listeners once if it changed anything.
    template <typename Change> void batch(Change change);

    MachineTableModel& table_;
    int minutes_;
    std::vector<Warning> rows_; // by row
    // The warned sessions that left their rows since the last pass.
    QStringList leftRows_;
    int batchDepth_ = 0;
    bool changed_ = false;
    bool started_ = false;
};

} // namespace quorvel
