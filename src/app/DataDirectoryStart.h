#pragma once

#include "platform/ProgramPlaces.h"
#include "storage/DataDirectory.h"

namespace quorvel {

class Messages;

// The data directory at the start, and what the operator is told of it: why the program
// cannot start, which of its files others can read, or, on the first start of an installed copy,
// where its data lies.
class DataDirectoryStart
{
public:
    DataDirectoryStart(ProgramPlaces places, Messages& messages);

    // Makes the directory ready, and every file the program makes afterwards private
    // (its umask). False when the program cannot work in it: the operator
    // was told why, and the program ends with exit code 1.
    [[nodiscard]] bool prepare();

    // Says where the data lies, once the first window is up, after the start that made the
    // data directory; later starts say nothing.
    void tellWhereDataLives();

private:
    // Once a start: the café's files that other accounts can read, in a folder that keeps
    // its own mode.
    void warnOfReadableFiles();

    ProgramPlaces places_;
    Messages& messages_;
    DataDirectory::Status status_ = DataDirectory::Status::Ready;
};

} // namespace quorvel
