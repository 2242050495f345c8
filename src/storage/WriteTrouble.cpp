/*
 * Turns a failed file operation into something the operator can act on. TroubleOfPlace asks the
 * system about write access to tell a read-only place from any other refusal. TroubleWords and
 * TroubleAdvice give each WriteTrouble a message fragment and a separate advice sentence, and
 * cases without text of their own share a general fallback.
 */
#include "WriteTrouble.h"

#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <unistd.h>

namespace quorvel {
namespace {

// Asked with the effective ids, as the open itself is: a program that changed its user
// may write less than its real user could.
bool mayWrite(const QString& path)
{
    // With AT_EACCESS, the W_OK check uses the effective user and group, and any failure,
    // including a missing path, counts as not writable.
    return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK, AT_EACCESS) == 0;
}

} // namespace

WriteTrouble TroubleOfPlace(const QString& path)
{
    const QFileInfo file(path);
    const QString folder = file.absolutePath();
    if (!QFileInfo(folder).isDir())
        return WriteTrouble::Other; // no folder to write in at all
    // An unwritable folder makes the place ReadOnly even when the file itself is writable. A file
    // that does not exist yet is judged by its folder alone.
    return !mayWrite(folder) || (file.exists() && !mayWrite(path)) ? WriteTrouble::ReadOnly
                                                                   : WriteTrouble::Other;
}

QString TroubleWords(WriteTrouble trouble)
{
    switch (trouble) {
    case WriteTrouble::NotOpen:
        return QStringLiteral("没有打开");
    case WriteTrouble::DiskFull:
        return QStringLiteral("所在的磁盘已满");
    case WriteTrouble::ReadOnly:
        return QStringLiteral("不能写入，这个文件或它所在的文件夹是只读的");
    case WriteTrouble::Damaged:
        return QStringLiteral("已经损坏");
    case WriteTrouble::Locked:
        return QStringLiteral("正被另一个程序使用");
    case WriteTrouble::Unreadable:
        return QStringLiteral("无法解读，它可能已损坏，或者是用别的口令加密的");
    case WriteTrouble::None:
    case WriteTrouble::Other:
        break;
    }
    return QStringLiteral("读写时出错");
}

QString TroubleAdvice(WriteTrouble trouble)
{
    switch (trouble) {
    case WriteTrouble::DiskFull:
        return QStringLiteral("请先腾出磁盘空间。");
    case WriteTrouble::Locked:
        return QStringLiteral("请关闭正在使用这个文件的程序。");
    case WriteTrouble::Damaged:
    case WriteTrouble::Unreadable:
        return QStringLiteral("请换上这个文件的备份。");
    case WriteTrouble::None:
    case WriteTrouble::NotOpen:
    case WriteTrouble::ReadOnly:
    case WriteTrouble::Other:
        break;
    }
    return QStringLiteral("请检查这个文件和它所在的文件夹是否可以写入。");
}

} // namespace quorvel
