#pragma once

#include "DatabaseQuestions.h"
#include "OperatorDesk.h"
#include "RecordingPrintEngine.h"
#include "TestKeyLimits.h"
#include "app/CounterServices.h"
#include "app/MainWindow.h"
#include "operators/ChainBreakNotice.h"
#include "sessions/MachineTableModel.h"
#include "storage/RecordStores.h"
#include "storage/SettingsFile.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <memory>

namespace quorvel::test {

// Everything the program creates once, with the platform's stand-ins, on one program
// directory. Destroying it destroys the window first, which saves the table.
struct Desk : OperatorDesk
{
    explicit Desk(const QString& dir, QString initialAdministratorDigest = {})
        : OperatorDesk(dir, std::move(initialAdministratorDigest)), settings(dir), programDir(dir)
    {}

    // A start on a directory without databases is answered OK to their creation,
    // unless the test has queued its own answers.
    MainWindow& open()
    {
        if (!messages.hasQueuedAnswers())
            agreeToCreateMissingDatabases(messages, programDir);
        window = std::make_unique<MainWindow>(CounterServices{
            settings, userFile, stores, table, messages, fileDialogs, clock, sound, opener, skins,
            exit, CurrentOperator, ProgramPlaces::portable(programDir), DeskPassPhrase, homepage,
            initialAdministratorDigest, printEngine != nullptr ? *printEngine : printer,
            &chainBreak});
        return *window;
    }

    // The open window's menu item with this caption, as a person finds it; a missing one
    // ends the test at once.
    QAction* menuItem(const QString& caption)
    {
        for (const QMenu* menu : window->menuBar()->findChildren<QMenu*>()) {
            for (QAction* action : menu->actions()) {
                if (action->text() == caption)
                    return action;
            }
        }
        qFatal("no menu item %s", qPrintable(caption));
    }

    SettingsFile settings;
    RecordStores stores{QuickDatabaseKeyIterations};
    MachineTableModel table;
    ManualClock clock;
    RecordingSoundPlayer sound;
    RecordingDocumentOpener opener;
    RecordingSkinEngine skins;
    RecordingPrintEngine printer;
    ChainBreakNotice chainBreak{messages, &stores.history()};
    // The print engine the window prints with: the recorder above unless a test sets one
    // of its own before open() (the real preview, say).
    PrintEngine* printEngine = nullptr;
    QString programDir;
    QString homepage = QStringLiteral("https://quorvel.example");
    // Last, so destroyed first: the window saves its table into the databases above.
    std::unique_ptr<MainWindow> window;
};

} // namespace quorvel::test
