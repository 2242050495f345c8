#include "AtomicFile.h"

#include "platform/FileDescriptor.h"

#include <QFile>
#include <QFileInfo>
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

// The temporary file's name: the target's, a marker no one types by chance, and the six
// characters mkostemp fills in. The marker tells our leftovers from a user's own copies
// ("mine.ini.backup") when the program cleans up.
constexpr const char* TemporaryInfix = ".quorvel-tmp.";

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

// What the new file must be like: the mode of the file it replaces, or nothing for a new
// file. False when the file may not be replaced.
bool modeToKeep(const QByteArray& target, std::optional<mode_t>& mode)
{
    struct stat status
    {};
    if (::stat(target.constData(), &status) != 0)
        return errno == ENOENT;
    if ((status.st_mode & 0222) == 0 ||
        ::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0)
        return false;
    mode = status.st_mode & 07777;
    return true;
}

} // namespace

bool syncDirectoryOf(const QString& path)
{
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    FileDescriptor fd(::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.valid() && ::fsync(fd.get()) == 0;
}

bool writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    const std::optional<QByteArray> target = replacedFile(QFile::encodeName(path));
    std::optional<mode_t> mode;
    if (!target || !modeToKeep(*target, mode))
        return false;
    QByteArray temporary = *target + TemporaryInfix + "XXXXXX";
    FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd.valid())
        return false;
    const bool written = (!mode || ::fchmod(fd.get(), *mode) == 0) && writeAll(fd.get(), bytes) &&
                         ::fsync(fd.get()) == 0;
    if (!fd.close() || !written || ::rename(temporary.constData(), target->constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    // The new content is in place; a failed directory sync only risks the rename itself.
    return syncDirectoryOf(QFile::decodeName(*target));
}

bool isAtomicTemporaryName(const QString& name)
{
    constexpr qsizetype Filled = 6; // the characters mkostemp fills in
    const QLatin1String infix(TemporaryInfix);
    const qsizetype at = name.size() - Filled - infix.size();
    if (at <= 0 || !QStringView(name).sliced(at).startsWith(infix))
        return false;
    return std::all_of(name.cend() - Filled, name.cend(),
                       [](QChar c) { return c.unicode() < 0x80 && (c.isLetter() || c.isDigit()); });
}

} // namespace quorvel
