#pragma once

#include <QString>

namespace quorvel {

// What kept one of the program's files from being read or written, as far as the operator
// can act on it.
enum class WriteTrouble {
    None,       // nothing failed
    NotOpen,    // the file is not open
    DiskFull,   // the disk it lies on has no room left
    ReadOnly,   // the file, or its folder (which must take the journal), cannot be written
    Damaged,    // the file is damaged
    Locked,     // another program, or another copy of this one, holds the file
    Unreadable, // the file cannot be deciphered: another pass phrase, or damage
    Other,      // any other error of the file or its disk
};

// What an operation on one file came to: done, or which file refused it and why. `detail`
// holds SQLite's or the system's own words, for a log; the operator is told `trouble`.
struct FileResult
{
    QString path;
    WriteTrouble trouble = WriteTrouble::None;
    QString detail;

    [[nodiscard]] static FileResult done(const QString& path) { return {path, {}, {}}; }
    [[nodiscard]] bool ok() const { return trouble == WriteTrouble::None; }
    explicit operator bool() const { return ok(); }
};

// Why a file could not be made, opened or moved where the system said no more than that:
// ReadOnly when the file or its folder may not be written by this process, else Other.
[[nodiscard]] WriteTrouble TroubleOfPlace(const QString& path);

// The trouble, as a message tells it right after the file's quoted path: "所在的磁盘已满".
[[nodiscard]] QString TroubleWords(WriteTrouble trouble);
// What the operator can do about it, a sentence of its own: "请先腾出磁盘空间。".
[[nodiscard]] QString TroubleAdvice(WriteTrouble trouble);

} // namespace quorvel
