#pragma once

#include "ModalStep.h"
#include "ScriptedMessages.h"
#include "TestDoubles.h"
#include "TestKeyLimits.h"
#include "TestProgramDir.h"
#include "sessions/MachineRow.h"
#include "sessions/MachineTableModel.h"
#include "sessions/SessionCommands.h"
#include "storage/RecordStores.h"

#include <QObject>
#include <QStringList>
#include <memory>

namespace quorvel::test {

// What the session command tests share: a fresh program directory with its record
// databases and machine table, the platform's stand-ins, and the services built on them.
class SessionTestBase : public QObject
{
protected:
    explicit SessionTestBase(const QDateTime& now) : clock(now) {}

    // A new, empty program directory, database owner and table for the next test.
    void prepareDirectory()
    {
        dir = std::make_unique<TestProgramDir>();
        programDir = dir->path();
        places = ProgramPlaces::portable(programDir);
        stores = std::make_unique<RecordStores>(QuickDatabaseKeyIterations);
        table = std::make_unique<MachineTableModel>();
    }

    [[nodiscard]] SessionServices services()
    {
        return SessionServices{*table,   *stores,         clock,
                               messages, sound,           skins,
                               places,   currentOperator, [this] { ++idleStatusUpdates; }};
    }

    // A row's nine cells in column order.
    static QStringList cells(const MachineRow& row)
    {
        QStringList result;
        for (int column = 0; column < MachineColumnCount; ++column)
            result.append(row.cell(static_cast<MachineColumn>(column)));
        return result;
    }

    std::unique_ptr<TestProgramDir> dir;
    std::unique_ptr<RecordStores> stores;
    std::unique_ptr<MachineTableModel> table;
    ScriptedMessages messages;
    ManualClock clock;
    RecordingSoundPlayer sound;
    RecordingSkinEngine skins;
    QString programDir;
    ProgramPlaces places;
    QString currentOperator = QStringLiteral("小王");
    int idleStatusUpdates = 0;
};

} // namespace quorvel::test
