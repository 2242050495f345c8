#pragma once

namespace quorvel {

// What kept a record database's file from taking a write, as far as the operator can act
// on it.
enum class WriteTrouble {
    None,     // no write failed
    NotOpen,  // the file is not open
    DiskFull, // the disk it lies on has no room left
    ReadOnly, // the file, or its folder (which must take the journal), cannot be written
    Damaged,  // the file is damaged
    Other,    // any other error of the file or its disk
};

} // namespace quorvel
