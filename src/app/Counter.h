#pragma once

#include "platform/BuildSettings.h"
#include "platform/Clock.h"
#include "platform/DocumentOpener.h"
#include "platform/ProgramExit.h"
#include "platform/QtFileDialogs.h"
#include "platform/QtMessages.h"
#include "platform/QtSoundPlayer.h"
#include "platform/StyleSheetSkinEngine.h"
#include "sessions/MachineTableModel.h"
#include "storage/RecordDatabases.h"
#include "storage/SettingsFile.h"
#include "storage/UserFile.h"

#include <QString>

#include <memory>

namespace quorvel {

class MainWindow;

// The program: every owner of program-wide state, created once, and the main window
// that works with them.
class Counter
{
public:
    Counter(const QString& programDir, const BuildSettings& build);
    ~Counter();
    Counter(const Counter&) = delete;
    Counter& operator=(const Counter&) = delete;

    // Shows the main window; the caller runs the event loop.
    void start();

private:
    QString programDir_;
    BuildSettings build_;
    QtMessages messages_;
    QtFileDialogs fileDialogs_;
    SystemClock clock_;
    QtSoundPlayer sound_;
    QtDocumentOpener opener_;
    StyleSheetSkinEngine skins_;
    QtProgramExit exit_;
    SettingsFile settings_;
    UserFile userFile_;
    RecordDatabases databases_;
    MachineTableModel table_;
    QString CurrentOperator;
    // Destroyed first: its destruction saves the table while the databases are still open.
    std::unique_ptr<MainWindow> mainWindow_;
};

} // namespace quorvel
