#pragma once

#include "FullDisk.h"
#include "TestProgramDir.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <csignal>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <tuple>

namespace quorvel::test {

// Makes the operator file "system.dat" of a program directory refuse every change, in one
// of the ways a café meets, for as long as the object lives. Each holds for root too: the
// tests may run as root, whom file permissions do not stop.
//
// - "a directory in its place": neither read nor written;
// - "another pass phrase": another installation's file, which cannot be read;
// - "damaged": its last byte lost, so it cannot be read;
// - "read-only": read as ever, but its owner made it read-only (mode 0444), until the
//   object goes;
// - "no room to write": read as ever, but no file may grow (a full disk), until the
//   object goes. Keep its life to the one action under test: the test's own output to a
//   file would be lost meanwhile;
// - "a full disk": the program directory on a small file system that is full, where the
//   process may mount one (see FullDisk).
// What the operator is told when the operator file refuses a change (`failed` names it):
// a file that does not decipher is named as such, any other trouble as a file to check.
inline QString refusedByTheOperatorFile(const QString& failed, const QString& path,
                                        const QString& how)
{
    const QString file = QDir::toNativeSeparators(path);
    if (how == u"another pass phrase" || how == u"damaged")
        return failed + QStringLiteral("用户信息没有改动：用户信息文件“") + file +
               QStringLiteral("”无法解读，它可能已损坏，或者是用别的口令加密的。\n"
                              "请换上这个文件的备份。");
    return failed + QStringLiteral("用户信息没有改动，请检查用户信息文件“") + file +
           QStringLiteral("”是否可以读写。");
}

class UserFileTrouble
{
public:
    UserFileTrouble(const TestProgramDir& dir, const QString& how)
    {
        const QString path = dir.filePath(QStringLiteral("system.dat"));
        if (how == u"a directory in its place") {
            ready_ = (!QFile::exists(path) || QFile::remove(path)) && QDir().mkdir(path);
        } else if (how == u"another pass phrase") {
            ready_ =
                (!QFile::exists(path) || QFile::remove(path)) &&
                QFile::copy(TestProgramDir::dataPath(QStringLiteral("system-other-passphrase.dat")),
                            path);
        } else if (how == u"damaged") {
            QByteArray bytes = dir.readFile(QStringLiteral("system.dat"));
            bytes.chop(1);
            ready_ = !bytes.isEmpty() && dir.writeFile(QStringLiteral("system.dat"), bytes);
        } else if (how == u"a full disk") {
            disk_.emplace(dir.path());
            ready_ = disk_->mounted() && disk_->fill();
        } else if (how == u"read-only") {
            readOnlyPath_ = QFile::encodeName(path);
            ready_ = ::chmod(readOnlyPath_.constData(), 0444) == 0;
        } else if (how == u"no room to write") {
            rlimit limit{};
            if (::getrlimit(RLIMIT_FSIZE, &limit) != 0)
                return;
            previousLimit_ = limit;
            // Exceeding the limit raises SIGXFSZ, which would end the test; ignored, the
            // write fails with EFBIG as on a full disk.
            previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
            limit.rlim_cur = 0;
            ready_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
            limited_ = true;
        }
    }
    ~UserFileTrouble()
    {
        if (!readOnlyPath_.isEmpty())
            ::chmod(readOnlyPath_.constData(), 0644);
        if (!limited_)
            return;
        // Raising the soft limit back to where it was is always allowed.
        std::ignore = ::setrlimit(RLIMIT_FSIZE, &previousLimit_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    UserFileTrouble(const UserFileTrouble&) = delete;
    UserFileTrouble& operator=(const UserFileTrouble&) = delete;

    // False when the trouble could not be made: the test cannot go on.
    [[nodiscard]] bool ready() const { return ready_; }

    static QStringList kinds()
    {
        QStringList kinds{QStringLiteral("a directory in its place"),
                          QStringLiteral("another pass phrase"), QStringLiteral("damaged"),
                          QStringLiteral("read-only"), QStringLiteral("no room to write")};
        if (FullDisk::possible())
            kinds.append(QStringLiteral("a full disk"));
        return kinds;
    }

private:
    std::optional<FullDisk> disk_;
    bool ready_ = false;
    QByteArray readOnlyPath_;
    bool limited_ = false;
    rlimit previousLimit_{};
    void (*previousHandler_)(int) = SIG_DFL;
};

} // namespace quorvel::test
