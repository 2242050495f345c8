#pragma once

#include "platform/ProgramPlaces.h"

#include <QString>

namespace quorvel {

class ChainBreakNotice;
class Clock;
class DocumentOpener;
class FileDialogs;
class MachineTableModel;
class Messages;
class PrintEngine;
class ProgramExit;
class RecordStores;
class SettingsFile;
class SkinEngine;
class SoundPlayer;
class UserFile;

// The owners the main window works with, created once by the program (or by a test) and
// handed down by reference.
struct CounterServices
{
    SettingsFile& settings;
    UserFile& userFile;
    RecordStores& stores;
    MachineTableModel& table;
    Messages& messages;
    FileDialogs& fileDialogs;
    const Clock& clock;
    SoundPlayer& sound;
    DocumentOpener& opener;
    SkinEngine& skins;
    ProgramExit& exit;
    QString& CurrentOperator;
    // The data directory, where every file the program writes lies, and where its skins,
    // sounds and help are found.
    ProgramPlaces places;
    QByteArray passPhrase;
    QString homepage;
    QString initialAdministratorDigest; // seeded when the operator file holds no operator
    PrintEngine& printer;
    // Tells an administrator who logs in again where the café's log breaks.
    ChainBreakNotice* chainBreak = nullptr;
};

} // namespace quorvel
