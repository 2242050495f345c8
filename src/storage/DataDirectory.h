#pragma once

#include "platform/ProgramPlaces.h"
#include "storage/SettingsFile.h"

#include <QList>
#include <QStringList>

namespace quorvel {

// The data directory as the start finds it: made when it is missing, and, for an installed
// copy starting on a data directory that holds nothing of a café yet, given a "mine.ini"
// with the demo values, so that the first window has machines and a tariff to show.
class DataDirectory
{
public:
    enum class Status {
        Ready,
        // The first start of an installed copy: the directory was made (or found empty)
        // and holds the demo "mine.ini" now.
        Prepared,
        // The directory is missing and cannot be made (no right to write its parent, a
        // file in its place).
        CannotCreate,
        // The directory is there, but the demo "mine.ini" cannot be written into it.
        CannotWriteSettings,
    };

    // A directory it makes is for this account alone (0700), and so is the installed copy's
    // own, whatever an older copy made of it; a folder named with "--dir" keeps its mode.
    [[nodiscard]] static Status prepare(const ProgramPlaces& places);

    // The café's enciphered files in the directory that other accounts of the machine can
    // read: they may take them away and try pass phrases at their leisure.
    [[nodiscard]] static QStringList readableByOthers(const QString& dataDir);

    // "示例网吧", 20 machines, 2 yuan per 60 minutes, charge mode 1.
    [[nodiscard]] static QList<SettingChange> demoSettings();
};

} // namespace quorvel
