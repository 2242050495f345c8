#include "AtomicFile.h"

#include "platform/FileDescriptor.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {
namespace {

// The temporary file's name: the target's, a marker no one types by chance, and six
// random letters or digits, as mkostemp would fill in. The marker tells our leftovers from
// a user's own copies ("mine.ini.backup") when the program cleans up.
constexpr const char* TemporaryInfix = ".quorvel-tmp.";
constexpr int RandomCharacters = 6;

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

struct FreeDeleter
{
    void operator()(char* p) const { std::free(p); }
};

// The file a write to `path` replaces: `path` itself, or the end of its chain of symbolic
// links, so that the link is kept. Nothing for a link that leads nowhere: following it
// would make a file wherever it points.
std::optional<QByteArray> replacedFile(const QByteArray& path)
{
    struct stat status
    {};
    if (::lstat(path.constData(), &status) != 0)
        return errno == ENOENT ? std::optional(path) : std::nullopt;
    if (!S_ISLNK(status.st_mode))
        return path;
    const std::unique_ptr<char, FreeDeleter> target(::realpath(path.constData(), nullptr));
    if (!target)
        return std::nullopt;
    return QByteArray(target.get());
}

// What the new file must be like: the owner and mode of the file it replaces, or nothing
// for a new file. False when the file may not be replaced.
bool statusToKeep(const QByteArray& target, std::optional<struct stat>& kept)
{
    struct stat status
    {};
    if (::stat(target.constData(), &status) != 0)
        return errno == ENOENT;
    if ((status.st_mode & 0222) == 0 ||
        ::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0)
        return false;
    kept = status;
    return true;
}

// Makes the temporary file beside `target` with `mode` (under the umask) and puts its name
// into `temporary`. An ordinary file is made as any new file (0666), not as mkostemp's
// 0600: a file that replaces nothing takes the mode every other program gives.
FileDescriptor createTemporary(const QByteArray& target, mode_t mode, QByteArray& temporary)
{
    static constexpr char Characters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    constexpr int Tries = 100; // a name taken by chance a hundred times over means trouble
    for (int attempt = 0; attempt < Tries; ++attempt) {
        temporary = target + TemporaryInfix;
        for (int i = 0; i < RandomCharacters; ++i)
            temporary += Characters[QRandomGenerator::system()->bounded(
                static_cast<int>(sizeof(Characters) - 1))];
        FileDescriptor fd(::open(temporary.constData(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (fd.valid() || errno != EEXIST)
            return fd;
    }
    return FileDescriptor();
}

// Gives the temporary file the owner and mode of the file it replaces. The owner only
// where we may (the superuser, or a group we belong to): a file we may not give away stays
// ours, as any file we make. The mode after it, because a new owner clears the set-user
// and set-group bits.
bool takeOver(int fd, const struct stat& kept)
{
    struct stat status
    {};
    if (::fstat(fd, &status) != 0)
        return false;
    if (status.st_uid != kept.st_uid || status.st_gid != kept.st_gid) {
        [[maybe_unused]] const bool given = ::fchown(fd, kept.st_uid, kept.st_gid) == 0 ||
                                            ::fchown(fd, static_cast<uid_t>(-1), kept.st_gid) == 0;
    }
    return ::fchmod(fd, kept.st_mode & 07777) == 0;
}

} // namespace

bool syncDirectoryOf(const QString& path)
{
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    FileDescriptor fd(::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.valid() && ::fsync(fd.get()) == 0;
}

namespace {

// Writes `bytes` in place of `path`. With `ownerOnly` the new file is 0600 and ours,
// whatever it replaces; otherwise it is made as usual, or keeps the mode and owner of the
// file it replaces.
bool writeAtomically(const QString& path, const QByteArray& bytes, bool ownerOnly)
{
    const std::optional<QByteArray> target = replacedFile(QFile::encodeName(path));
    std::optional<struct stat> kept;
    if (!target || !statusToKeep(*target, kept))
        return false;
    // An owner-only file takes over nothing of the file it replaces.
    const struct stat* replaced = kept && !ownerOnly ? &*kept : nullptr;
    QByteArray temporary;
    FileDescriptor fd = createTemporary(*target, ownerOnly ? 0600 : 0666, temporary);
    if (!fd.valid())
        return false;
    const bool written = (replaced == nullptr || takeOver(fd.get(), *replaced)) &&
                         writeAll(fd.get(), bytes) && ::fsync(fd.get()) == 0;
    if (!fd.close() || !written || ::rename(temporary.constData(), target->constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    // The new content is in place; a failed directory sync only risks the rename itself.
    return syncDirectoryOf(QFile::decodeName(*target));
}

} // namespace

bool writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    return writeAtomically(path, bytes, false);
}

bool writeOwnerOnlyFileAtomically(const QString& path, const QByteArray& bytes)
{
    return writeAtomically(path, bytes, true);
}

bool isAtomicTemporaryName(const QString& name)
{
    constexpr qsizetype Filled = RandomCharacters;
    const QLatin1String infix(TemporaryInfix);
    const qsizetype at = name.size() - Filled - infix.size();
    if (at <= 0 || !QStringView(name).sliced(at).startsWith(infix))
        return false;
    return std::all_of(name.cend() - Filled, name.cend(),
                       [](QChar c) { return c.unicode() < 0x80 && (c.isLetter() || c.isDigit()); });
}

} // namespace quorvel
