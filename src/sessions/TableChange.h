#pragma once

#include "sessions/MachineRow.h"

#include <QList>

namespace quorvel {

struct SessionServices;

// Keeps a change of the machine table only when it reaches the timing database. A
// session the screen shows but the file does not hold would be gone after a restart, or
// a checked-out one would run again: when the open database refuses the save, the rows
// as they were before the change are put back and the operator is told which file
// refused it. With no timing database open (the operator declined to create one) the
// table lives in memory only, as the operator chose, and the change stays.
[[nodiscard]] bool SaveTableChange(const SessionServices& services,
                                   const QList<MachineRow>& before);

// The message for a timing database that refuses changes, naming its file.
void ShowTimingDatabaseRefusal(const SessionServices& services);

} // namespace quorvel
