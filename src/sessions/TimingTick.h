#pragma once

#include "platform/ProgramPlaces.h"
#include "storage/BillingSettings.h"

#include <QString>

namespace quorvel {

class Clock;
class MachineTableModel;
class Messages;
class SoundPlayer;

// What the operator hears and sees when a time-limited session reaches its limit: the
// machine's own sound "wav/NN号.wav" and the message "NN号机器已经到时间，请结帐。".
class LimitAlarm
{
public:
    LimitAlarm(SoundPlayer& sound, Messages& messages, ProgramPlaces places);

    void raise(int row, const QString& machineLabel);

private:
    SoundPlayer& sound_;
    Messages& messages_;
    ProgramPlaces places_;
};

// One pass of the three-second tick over every row: elapsed time and amount of the
// running rows, and the turn of a time-limited row to "结帐" when its limit is reached.
// It changes only the state, elapsed and amount cells and never saves.
//
// The alarm's message does not wait for its OK, so the pass runs to its end and the next
// ticks come on time while it is open; the row's state is written before the alarm, so a
// row alarms once.
void TimingTick(MachineTableModel& table, const Clock& clock, const BillingSettings& billing,
                LimitAlarm& alarm);

} // namespace quorvel
