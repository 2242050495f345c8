#pragma once

#include "platform/FileDescriptor.h"

#include <QString>

namespace quorvel {

// One program per program directory: an exclusive lock (flock) on a file of the directory,
// held while the object lives. The system lets go of it when the process ends, however it
// ends, so a killed program leaves no lock behind, and the lock file itself is never
// removed: a file removed while another copy opens it would let two copies hold a lock each.
class ProgramLock
{
public:
    enum class Status {
        Held,
        HeldByAnother, // another copy of the program runs on this directory
        // No lock file, and the folder takes none. Nothing can be written there (SQLite's
        // journals and our temporary files need the folder too), so no copy can spoil
        // what another reads.
        FolderReadOnly,
        Failed, // the lock file cannot be opened or locked (something else in its place)
    };

    explicit ProgramLock(const QString& lockFilePath);

    [[nodiscard]] Status status() const { return status_; }

private:
    [[nodiscard]] Status take(const QString& lockFilePath);

    FileDescriptor file_;
    Status status_;
};

} // namespace quorvel
