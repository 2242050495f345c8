#include "TimingTick.h"

#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/Numbers.h"
#include "platform/SoundPlayer.h"
#include "sessions/LimitWarnings.h"
#include "sessions/MachineTableModel.h"
#include "sessions/Tariff.h"

namespace quorvel {

LimitAlarm::LimitAlarm(SoundPlayer& sound, Messages& messages, ProgramPlaces places)
    : sound_(sound), messages_(messages), places_(std::move(places))
{}

void LimitAlarm::raise(int row, const QString& machineLabel)
{
    sound_.play(places_.sharedFile(QStringLiteral("wav/") + machineLabel + QStringLiteral(".wav")));
    // A notice, not a box that waits: the tick must go on while it is open, for the other
    // rows' times and amounts and for their own alarms.
    messages_.notify(MessageIcon::Information, QStringLiteral("信息："),
                     MachineNumberText(row + 1) + QStringLiteral("号机器已经到时间，请结帐。"));
}

void LimitAlarm::warn()
{
    sound_.play(places_.sharedFile(QStringLiteral("wav/提醒.wav")));
}

void TimingTick(MachineTableModel& table, const Clock& clock, const BillingSettings& billing,
                LimitAlarm& alarm, LimitWarnings& warnings)
{
    const int rowCount = table.rowCount();
    // Read once: nothing in a pass waits, so every row is measured against the same now.
    const QDateTime now = clock.now();
    bool alarmed = false;
    warnings.startPass();
    for (int i = 0; i < rowCount && table.hasRow(i); ++i) {
        // Everything of the row is read before its first change: setCell may reallocate
        // the table's rows, and copying all nine texts of every row would cost the pass a
        // good part of its time.
        const MachineRow& row = table.row(i);
        const QString& state = row.state;
        if (state == SessionState::Idle || state == SessionState::CheckoutDue) {
            warnings.drop(i);
            continue;
        }
        const bool limited = state == SessionState::Limited;
        const bool timed = state == SessionState::Timed;
        const int minutes = MinutesSinceStart(row.startDate, row.startTime, now);
        const double limit = limited ? Numbers::toNumber(row.limitMinutes) : 0.0;

        if (limited) {
            if (Numbers::atLeast(minutes, limit)) {
                // The state comes first: a tick that runs while the alarm's message is
                // open must find this row finished.
                table.setCell(i, MachineColumn::State, SessionState::CheckoutDue);
                warnings.drop(i);
                if (const auto amount = LimitReachedAmount(minutes, billing))
                    table.setCell(i, MachineColumn::Amount, *amount);
                alarm.raise(i, table.row(i).machine);
                alarmed = true;
                continue;
            }
            table.setCell(i, MachineColumn::Elapsed, FormatElapsed(minutes));
            warnings.observe(i, table.row(i), limit, minutes);
        } else {
            if (timed)
                table.setCell(i, MachineColumn::Elapsed, FormatElapsed(minutes));
            warnings.drop(i);
        }

        const QString& stateNow = table.row(i).state;
        if (stateNow != SessionState::Idle && stateNow != SessionState::CheckoutDue) {
            if (const auto amount = ComputeAmount(minutes, billing))
                table.setCell(i, MachineColumn::Amount, *amount);
        }
    }
    if (warnings.finishPass() && !alarmed)
        alarm.warn();
}

} // namespace quorvel
