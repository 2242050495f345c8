#pragma once

#include "platform/ProgramPlaces.h"
#include "storage/DataDirectory.h"

namespace quorvel {

class Messages;

// The data directory at the start, and what the operator is told of it: why the program
// cannot start, or, on the first start of an installed copy, where its data lies.
class DataDirectoryStart
{
public:
    DataDirectoryStart(ProgramPlaces places, Messages& messages);

    // Makes the directory ready. False when the program cannot work in it: the operator
    // was told why, and the program ends with exit code 1.
    [[nodiscard]] bool prepare();

    // Says where the data lies, once the first window is up, after the start that made the
    // data directory; later starts say nothing.
    void tellWhereDataLives();

private:
    ProgramPlaces places_;
    Messages& messages_;
    DataDirectory::Status status_ = DataDirectory::Status::Ready;
};

} // namespace quorvel
