#pragma once

#include "platform/ProgramPlaces.h"
#include "storage/SettingsFile.h"

#include <QList>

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

    [[nodiscard]] static Status prepare(const ProgramPlaces& places);

    // "示例网吧", 20 machines, 2 yuan per 60 minutes, charge mode 1.
    [[nodiscard]] static QList<SettingChange> demoSettings();
};

} // namespace quorvel
