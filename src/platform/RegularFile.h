#pragma once

#include <QByteArray>
#include <QString>

namespace quorvel {

// A whole file read into memory, from a regular file only. Opening a pipe named like one
// of our files would wait for a writer for ever, and a device may never end: anything
// that is not a regular file counts as a file that cannot be read.
struct RegularFileContents
{
    enum class Status {
        Ok,
        Missing,    // nothing at that path
        Unreadable, // not a regular file, too large, or a read failed
    };
    Status status = Status::Missing;
    QByteArray bytes; // only with Ok
};

[[nodiscard]] RegularFileContents readRegularFile(const QString& path, qint64 maximumSize);

// The first `count` bytes of a regular file of any size (fewer when it is shorter).
[[nodiscard]] RegularFileContents readRegularFileStart(const QString& path, qint64 count);

} // namespace quorvel
