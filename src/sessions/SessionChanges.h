#pragma once

#include "sessions/MachineRow.h"
#include "sessions/SessionCommands.h"
#include "storage/AuditLog.h"

#include <QList>

class QWidget;

namespace quorvel {

class SettingsFile;

// Changing a running session without ending it (switching machines, the billing kind,
// adding time, the remaining time) and the rows' remarks. Every change of the table is
// saved at once.
//
// `selectedRow` is the row the operator clicked last (`SelectedRow`), `listRow` the list's
// current row. Each command reads its row again when its dialog's button is pressed:
// the timing tick may have changed it while the dialog was open.
class SessionChanges
{
public:
    // `settings` is reloaded for the tariff before time is added.
    SessionChanges(SessionServices services, SettingsFile& settings);

    // "换机": moves the session of the list's current row to an idle machine.
    void SwitchMachine(int listRow, QWidget* parent);
    // "转换" / "更改计费": a timed session becomes time-limited, or back.
    void ChangeBilling(int selectedRow, QWidget* parent);
    // "续费": money onto the deposit and hours onto the limit of a time-limited session.
    void AddTime(int selectedRow, QWidget* parent);
    // "剩余": the minutes a time-limited session has left.
    void ShowRemaining(int selectedRow);

    // "&S.修改": shows the remark of `selectedRow`; "确定" stores the text as the remark
    // of `listRow`.
    void EditRemark(int selectedRow, int listRow, QWidget* parent);
    // "&Q.清空": empties the remark of `listRow`, without a question.
    void ClearRemark(int listRow);

private:
    // Keeps the change only if it reaches the timing database (see SaveTableChange).
    // Saves the change with its log entry, or puts the rows back.
    void saveTable(const QList<MachineRow>& before, const std::optional<AuditEntry>& entry);
    void inform(const QString& text);

    SessionServices services_;
    SettingsFile& settings_;
};

} // namespace quorvel
