#pragma once

#include "platform/FileDescriptor.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel::test {

// A named pipe at `path` holding `bytes`, for as long as the feeder lives. Merely opening
// the pipe (as a check of the file's type does) leaves every byte there; only reading
// takes them away, so bytesInPipe() tells what was read, however the reads were timed.
//
// The feeder keeps the reading end open and no writing end, as a pipe nobody feeds: a
// reader that opens without O_NONBLOCK waits for a writer for ever, as it would in the
// program, and a reader that reads finds the bytes, then the end of the stream.
class PipeFeeder
{
public:
    PipeFeeder(const QString& path, const QByteArray& bytes) : path_(QFile::encodeName(path))
    {
        if (::mkfifo(path_.constData(), 0600) != 0)
            return;
        reading_ = FileDescriptor(::open(path_.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        if (!reading_.valid())
            return;
        // With a reader there, opening for writing does not wait; the bytes stay in the
        // pipe after the writing end is closed, as long as the reading end is open.
        FileDescriptor writing(::open(path_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        made_ = writing.valid() &&
                ::write(writing.get(), bytes.constData(), static_cast<size_t>(bytes.size())) ==
                    bytes.size() &&
                writing.close() && bytesInPipe() == bytes.size();
    }
    ~PipeFeeder() { ::unlink(path_.constData()); }
    PipeFeeder(const PipeFeeder&) = delete;
    PipeFeeder& operator=(const PipeFeeder&) = delete;

    // Whether the pipe exists and holds every byte it was given.
    [[nodiscard]] bool made() const { return made_; }
    // The bytes still in the pipe: all it was given, unless somebody read some (or wrote
    // more); -1 when that cannot be told.
    [[nodiscard]] qsizetype bytesInPipe() const
    {
        int count = -1;
        if (!reading_.valid() || ::ioctl(reading_.get(), FIONREAD, &count) != 0)
            return -1;
        return count;
    }

private:
    QByteArray path_;
    FileDescriptor reading_;
    bool made_ = false;
};

} // namespace quorvel::test
