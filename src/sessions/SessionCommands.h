#pragma once

#include "platform/ProgramPlaces.h"

#include <QString>
#include <functional>

class QWidget;

namespace quorvel {

class Clock;
class MachineTableModel;
class Messages;
class RecordStores;
class SkinEngine;
class SoundPlayer;

// What the session commands work with; each owner lives as long as the main window.
struct SessionServices
{
    MachineTableModel& table;
    RecordStores& stores;
    const Clock& clock;
    Messages& messages;
    SoundPlayer& sound;
    SkinEngine& skins;
    const ProgramPlaces& places;    // the data directory, and where the sounds are found
    const QString& currentOperator; // changes when another operator logs in
    std::function<void()> updateIdleStatus;
};

// The inputs of the main window's top bar for a new session.
struct NewSession
{
    QString selectorText; // the machine selector's text, e.g. "03"
    bool timed = true;    // "计时" checked
    bool limited = false; // "限时" checked
    QString limitText;    // hours, as typed
    QString depositText;  // yuan, as typed
};

// Starting and ending sessions. Every change of the table is saved at once.
class SessionCommands
{
public:
    explicit SessionCommands(SessionServices services);

    // "上机": the selected idle machine starts a timed or time-limited session.
    void StartSession(const NewSession& input);

    // "下机": after a question, the check-out dialog for the list's selected row; on
    // confirmation one ledger record, the row back to idle, the farewell sound.
    void EndSession(const QString& selectorText, int selectedRow, const QString& selectedRemark,
                    QWidget* parent);

private:
    SessionServices services_;
};

} // namespace quorvel
