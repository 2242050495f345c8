#pragma once

#include "app/DataPassPhraseStart.h"
#include "operators/ChainBreakNotice.h"
#include "platform/BuildSettings.h"
#include "platform/Clock.h"
#include "platform/DocumentOpener.h"
#include "platform/ProgramExit.h"
#include "platform/ProgramLock.h"
#include "platform/ProgramPlaces.h"
#include "platform/QtFileDialogs.h"
#include "platform/QtMessages.h"
#include "platform/QtPrintEngine.h"
#include "platform/QtSoundPlayer.h"
#include "platform/StyleSheetSkinEngine.h"
#include "sessions/MachineTableModel.h"
#include "storage/RecordStores.h"
#include "storage/SettingsFile.h"
#include "storage/UserFile.h"

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace quorvel {

class LoginWindow;
class MainWindow;

// The program: every owner of program-wide state, created once, and the main window
// that works with them.
class Counter
{
public:
    // With `keepers`, the start chooses the data folder's own pass phrase (a new folder's is
    // made and kept there); without, the files are under the one `build` names, as tests
    // have it.
    Counter(const ProgramPlaces& places, const BuildSettings& build,
            std::optional<PassPhraseKeepers> keepers = std::nullopt);
    ~Counter();
    Counter(const Counter&) = delete;
    Counter& operator=(const Counter&) = delete;

    // What the program sets before its first window: its font, name and icon. (Qt's own
    // Chinese texts come from a QtChineseTexts that main() keeps.)
    static void prepareApplication();

    // Takes the program directory for this copy of the program, then shows the login
    // window, the program's first; the main window follows the first login. The caller runs
    // the event loop, which ends when the program does. False when another copy runs on the
    // directory (or its lock cannot be taken), or when no pass phrase opens its files: the
    // operator was told, nothing was read, and the program ends.
    [[nodiscard]] bool start();

    // Whether the keys of the record databases, derived while the login window waits, are
    // all ready: false until their derivation has started. For timing the start.
    [[nodiscard]] bool databaseKeysReady() const;

private:
    // Whether this copy may work on the directory; removes what a copy ended in the middle
    // of a write left there.
    [[nodiscard]] bool takeProgramDir();
    void prepareOperatorFileKey();
    void prepareDatabaseKeys();
    void loadMainWindow();
    // An action at the login window, logged once the history is open.
    void logOperatorAction(const QString& action, const QString& details);

    ProgramPlaces places_;
    // The data directory, where every file the program writes lies.
    QString programDir_;
    // Held for the program's life, and given up last.
    std::unique_ptr<ProgramLock> lock_;
    BuildSettings build_;
    std::optional<PassPhraseKeepers> keepers_;
    QtMessages messages_;
    QtFileDialogs fileDialogs_;
    SystemClock clock_;
    QtSoundPlayer sound_;
    QtDocumentOpener opener_;
    StyleSheetSkinEngine skins_;
    QtProgramExit exit_;
    QtPrintEngine printer_;
    SettingsFile settings_;
    // Hears, on the main thread, that the operator file's key is ready. Declared before the
    // operator file, which joins its worker thread when it goes, so no news outlives it.
    QObject keyReadyReceiver_;
    // Made by the start, under the pass phrase it chose.
    std::optional<UserFile> userFile_;
    RecordStores stores_;
    ChainBreakNotice chainBreak_{messages_, &stores_.history()};
    MachineTableModel table_;
    QString CurrentOperator;
    QList<AuditEntry> pendingEntries_; // until the main window is first painted
    bool mainWindowPainted_ = false;
    bool databaseKeysPrepared_ = false;
    std::unique_ptr<LoginWindow> loginWindow_;
    // Destroyed first: its destruction saves the table while the databases are still open.
    std::unique_ptr<MainWindow> mainWindow_;
};

} // namespace quorvel
