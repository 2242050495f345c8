#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel::test {

// While it lives, `path` cannot be written: a file can be read but not changed, a folder
// takes no new file (its files stay writable). Permissions do not stop root, so a test
// run as root becomes the user "nobody" meanwhile, for whom the test's folder and files
// are opened as far as the case allows.
class WithoutWriteAccess
{
public:
    WithoutWriteAccess(const QString& path, const QString& testDirectory)
        : path_(path), testDirectory_(testDirectory)
    {
        folder_ = QFileInfo(path).isDir();
        // Everything else stays writable, for "nobody" too.
        setFileModes(0666);
        ::chmod(QFile::encodeName(testDirectory).constData(), 0777);
        ::chmod(QFile::encodeName(path).constData(), folder_ ? 0555 : 0444);
        if (::geteuid() == 0)
            dropped_ = ::seteuid(Nobody) == 0;
    }
    ~WithoutWriteAccess()
    {
        if (dropped_)
            std::ignore = ::seteuid(0); // back to root, who left it; this does not fail
        ::chmod(QFile::encodeName(path_).constData(), folder_ ? 0700 : 0644);
        ::chmod(QFile::encodeName(testDirectory_).constData(), 0700);
        setFileModes(0644);
    }
    WithoutWriteAccess(const WithoutWriteAccess&) = delete;
    WithoutWriteAccess& operator=(const WithoutWriteAccess&) = delete;

private:
    void setFileModes(mode_t mode) const
    {
        for (const QFileInfo& file : QDir(testDirectory_).entryInfoList(QDir::Files))
            ::chmod(QFile::encodeName(file.filePath()).constData(), mode);
    }

    static constexpr uid_t Nobody = 65534;
    QString path_;
    QString testDirectory_;
    bool folder_ = false;
    bool dropped_ = false;
};

} // namespace quorvel::test
