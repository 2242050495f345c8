#pragma once

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <tuple>
#include <unistd.h>

namespace quorvel::test {

// A small file system of its own mounted over a folder, which a test then fills up: the
// writes the program makes there meet a full disk as they would in a café. What the folder
// holds is carried over onto it when it is mounted, and back when it goes, so that the
// test goes on as though the disk had only been full for a while. The mount is made in a
// mount namespace of the test's own, so nobody else sees it and it is gone with the test
// process, whatever happens to it.
//
// Mounting needs the right to; a test run by a user without it learns why from
// whyNotMounted() and skips.
class FullDisk
{
public:
    explicit FullDisk(const QString& folder, qint64 bytes = 3 * 1024 * 1024)
        : folder_(QFile::encodeName(folder))
    {
        if (!enterOwnMountNamespace())
            return;
        const QList<Held> held = readAll();
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
        if (::mount("tmpfs", folder_.constData(), "tmpfs", 0, options.constData()) != 0) {
            whyNot_ = QStringLiteral("cannot mount a small file system: ") +
                      QString::fromLocal8Bit(::strerror(errno));
            return;
        }
        mounted_ = true;
        if (!writeAll(held))
            whyNot_ = QStringLiteral("cannot carry the folder's files over");
    }
    ~FullDisk()
    {
        if (!mounted_)
            return;
        empty();
        const QList<Held> held = readAll();
        ::umount2(folder_.constData(), MNT_DETACH);
        std::ignore = writeAll(held); // the test has ended by then, if it does not hold
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    // Mounted, with everything the folder held carried over.
    [[nodiscard]] bool mounted() const { return mounted_ && whyNot_.isEmpty(); }
    // Whether this test process may mount one.
    [[nodiscard]] static bool possible() { return ownMountNamespace().isEmpty(); }
    [[nodiscard]] const QString& whyNotMounted() const { return whyNot_; }

    // Takes all the room but `leaveFree` bytes with a file of its own, "filler" in the
    // folder. False when it could not.
    [[nodiscard]] bool fill(qint64 leaveFree = 0)
    {
        const QByteArray filler = folder_ + "/filler";
        const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const QByteArray block(4096, 'x');
        qint64 written = 0;
        for (;;) {
            const ssize_t n = ::write(fd, block.constData(), static_cast<size_t>(block.size()));
            if (n <= 0)
                break;
            written += n;
        }
        const bool full = errno == ENOSPC;
        // Giving back whole pages: a small file system counts its room in pages.
        const bool trimmed = ::ftruncate(fd, written > leaveFree ? written - leaveFree : 0) == 0;
        ::close(fd);
        return full && trimmed;
    }
    // Gives all the room back.
    void empty() { QFile::remove(QString::fromLocal8Bit(folder_ + "/filler")); }

private:
    struct Held
    {
        QString name; // relative to the folder
        QByteArray bytes;
        QFile::Permissions permissions;
    };

    [[nodiscard]] QList<Held> readAll() const
    {
        const QDir root(QString::fromLocal8Bit(folder_));
        QList<Held> held;
        for (QDirIterator it(root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
             it.hasNext();) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly))
                held.append(
                    {root.relativeFilePath(file.fileName()), file.readAll(), file.permissions()});
        }
        return held;
    }

    [[nodiscard]] bool writeAll(const QList<Held>& held) const
    {
        bool written = true;
        for (const Held& file : held) {
            const QString path = QString::fromLocal8Bit(folder_) + u'/' + file.name;
            QDir().mkpath(QFileInfo(path).path());
            QFile copy(path);
            written = copy.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                      copy.write(file.bytes) == file.bytes.size() && written;
            copy.close();
            copy.setPermissions(file.permissions);
        }
        return written;
    }

    // The thread that mounts is the test's main thread; its mounts are its own.
    bool enterOwnMountNamespace()
    {
        whyNot_ = ownMountNamespace();
        return whyNot_.isEmpty();
    }
    // Once per process: a mount namespace whose mounts nobody outside sees. Empty when
    // entered, else why not.
    static QString ownMountNamespace()
    {
        static const QString failure = []() -> QString {
            if (::unshare(CLONE_NEWNS) != 0)
                return QStringLiteral("no mount namespace of our own: ") +
                       QString::fromLocal8Bit(::strerror(errno));
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                return QStringLiteral("cannot keep our mounts private: ") +
                       QString::fromLocal8Bit(::strerror(errno));
            return QString();
        }();
        return failure;
    }

    QByteArray folder_;
    bool mounted_ = false;
    QString whyNot_;
};

} // namespace quorvel::test
