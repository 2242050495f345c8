#include "RegularFile.h"

#include "platform/FileDescriptor.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

namespace {

using Status = RegularFileContents::Status;

// Opens a regular file for reading. Non-blocking, so that opening a pipe returns at once;
// the type is checked on what was opened, so nothing can be swapped in between.
Status openRegularFile(const QString& path, FileDescriptor& file, struct stat& status)
{
    file = FileDescriptor(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0)
        return errno == ENOENT || errno == ENOTDIR ? Status::Missing : Status::Unreadable;
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return Status::Unreadable;
    return Status::Ok;
}

// Reads until the end of the file or `limit` bytes are exceeded (then false).
bool readUpTo(const FileDescriptor& file, qint64 limit, QByteArray& bytes)
{
    char buffer[16384];
    for (;;) {
        const auto wanted = static_cast<std::size_t>(
            std::min<qint64>(qint64{sizeof buffer}, limit - bytes.size() + 1));
        const ssize_t got = ::read(file.get(), buffer, wanted);
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.append(buffer, static_cast<qsizetype>(got));
        if (bytes.size() > limit)
            return false;
    }
}

} // namespace

RegularFileContents readRegularFile(const QString& path, qint64 maximumSize)
{
    FileDescriptor file;
    struct stat status
    {};
    if (const Status opened = openRegularFile(path, file, status); opened != Status::Ok)
        return {opened, {}};
    if (status.st_size > maximumSize)
        return {Status::Unreadable, {}};
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(status.st_size));
    if (!readUpTo(file, maximumSize, bytes))
        return {Status::Unreadable, {}};
    return {Status::Ok, bytes};
}

RegularFileContents readRegularFileStart(const QString& path, qint64 count)
{
    FileDescriptor file;
    struct stat status
    {};
    if (const Status opened = openRegularFile(path, file, status); opened != Status::Ok)
        return {opened, {}};
    QByteArray bytes;
    // Reading one byte more than asked tells a longer file from a failed read.
    if (!readUpTo(file, count, bytes) && bytes.size() <= count)
        return {Status::Unreadable, {}};
    bytes.truncate(static_cast<qsizetype>(count));
    return {Status::Ok, bytes};
}

} // namespace quorvel
