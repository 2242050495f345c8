#include "ProgramLock.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {
namespace {

// Not inherited by a viewer the program starts: it would hold the lock after we end. Not
// through a link: the program would create or lock whatever file it points to.
constexpr int OpenFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;

bool isFolderReadOnly(int error)
{
    return error == EACCES || error == EROFS || error == EPERM;
}

} // namespace

ProgramLock::ProgramLock(const QString& lockFilePath) : status_(take(lockFilePath)) {}

ProgramLock::Status ProgramLock::take(const QString& lockFilePath)
{
    const QByteArray path = QFile::encodeName(lockFilePath);
    file_ = FileDescriptor(::open(path.constData(), O_RDWR | O_CREAT | OpenFlags, 0644));
    if (!file_.valid()) {
        if (!isFolderReadOnly(errno))
            return Status::Failed;
        // A lock file made before the folder was made read-only still locks: a lock needs
        // no write access.
        file_ = FileDescriptor(::open(path.constData(), O_RDONLY | OpenFlags));
        if (!file_.valid())
            return errno == ENOENT ? Status::FolderReadOnly : Status::Failed;
    }
    struct stat status
    {};
    if (::fstat(file_.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return Status::Failed;
    while (::flock(file_.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return Status::HeldByAnother;
        if (errno != EINTR)
            return Status::Failed;
    }
    return Status::Held;
}

} // namespace quorvel
