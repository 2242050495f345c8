#include "RegularFile.h"

#include "platform/FileDescriptor.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

RegularFileContents readRegularFile(const QString& path, qint64 maximumSize)
{
    using Status = RegularFileContents::Status;
    // Non-blocking, so that opening a pipe returns at once; the type is checked on what
    // was opened, so nothing can be swapped in between.
    const FileDescriptor file(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0)
        return {errno == ENOENT || errno == ENOTDIR ? Status::Missing : Status::Unreadable, {}};
    struct stat status
    {};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size > maximumSize)
        return {Status::Unreadable, {}};

    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(status.st_size));
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return {Status::Unreadable, {}};
        }
        bytes.append(buffer, static_cast<qsizetype>(got));
        if (bytes.size() > maximumSize)
            return {Status::Unreadable, {}};
    }
    return {Status::Ok, bytes};
}

} // namespace quorvel
