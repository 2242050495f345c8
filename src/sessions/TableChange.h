#pragma once

#include "sessions/MachineRow.h"
#include "storage/AuditLog.h"
#include "storage/WriteTrouble.h"

#include <QList>

namespace quorvel {

class Messages;
struct SessionServices;

// Keeps a change of the machine table only when it reaches the timing database. A
// session the screen shows but the file does not hold would be gone after a restart, or
// a checked-out one would run again: when the open database refuses the save, the rows
// as they were before the change are put back and the operator is told which file
// refused it. So is a database that failed to open or to be re-created. Only when the
// operator declined to create one does the table live in memory alone, as chosen, and
// the change stays.
//
// The change's log entry is written in the same commit, or not at all.
[[nodiscard]] bool SaveTableChange(const SessionServices& services, const QList<MachineRow>& before,
                                   const std::optional<AuditEntry>& entry);

// A log entry of the operator logged in, now.
[[nodiscard]] AuditEntry SessionEntry(const SessionServices& services, const QString& action,
                                      const QString& machine, const QString& details);

// The message under "错误" for a timing database at `path` that takes no change: its file
// named, then what that means for the operator (`consequence`, from its first
// punctuation on).
void ShowTimingDatabaseRefusal(Messages& messages, const QString& path, const QString& consequence);
// What follows "不能写入" when a write failed: the trouble when it is one the operator can
// act on (a full disk, damage, another program holding the file), then `consequence`
// ("，本次下机没有记录，机器继续计时。") and what to do; `advise` adds the check of a
// read-only file or folder when no other trouble is named.
[[nodiscard]] QString TimingRefusalCause(WriteTrouble trouble, const QString& consequence,
                                         bool advise);
// What mends a timing database read only part way, which takes no change meanwhile
// (TimingTable::isPartlyRead).
[[nodiscard]] QString PartlyReadTimingAdvice();
// The timing database's file in the services' program directory.
[[nodiscard]] QString TimingDatabasePath(const SessionServices& services);

} // namespace quorvel
