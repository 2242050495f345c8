/*
 * Prepares the data directory at the start and tells the operator, through Messages, what came of
 * it. prepare() makes later files private with a umask, runs DataDirectory::prepare and keeps its
 * status. On Ready or Prepared it warns of files others can read and returns true; otherwise it
 * shows why and returns false. tellWhereDataLives() reads that kept status later, so it is only
 * meaningful after prepare(), and it speaks only when prepare() made the directory.
 */
#include "DataDirectoryStart.h"

#include "platform/Messages.h"
#include "storage/SettingsFile.h"

#include <QDir>
#include <sys/stat.h>
#include <utility>

namespace quorvel {

DataDirectoryStart::DataDirectoryStart(ProgramPlaces places, Messages& messages)
    : places_(std::move(places)), messages_(messages)
{}

bool DataDirectoryStart::prepare()
{
    // What the program makes from here on is for this account alone: the databases, the
    // exports and the backups hold the café's money and its operators. A file replaced
    // keeps its own mode.
    ::umask(S_IRWXG | S_IRWXO);
    // Kept in status_ for tellWhereDataLives(), which runs later, once the first window is up.
    status_ = DataDirectory::prepare(places_);
    const QString dir = QDir::toNativeSeparators(places_.dataDir);
    switch (status_) {
    case DataDirectory::Status::Ready:
    case DataDirectory::Status::Prepared:
        warnOfReadableFiles();
        return true;
    case DataDirectory::Status::CannotCreate:
        messages_.show(MessageIcon::Stop, MessageButtons::Ok, QStringLiteral("错误"),
                       QStringLiteral("无法建立数据文件夹“") + dir +
                           QStringLiteral("”，程序没有启动。请检查这个位置能否写入，"
                                          "或者用 --dir 指定另一个文件夹。"));
        return false;
    case DataDirectory::Status::CannotWriteSettings:
        messages_.show(MessageIcon::Stop, MessageButtons::Ok, QStringLiteral("错误"),
                       QStringLiteral("无法在数据文件夹“") + dir +
                           QStringLiteral("”中写入设置文件“") + SettingsFile::fileName() +
                           QStringLiteral("”，程序没有启动。请检查这个文件夹能否写入。"));
        return false;
    }
    // Reached only by a status value that none of the cases names; the program then does not
    // start.
    return false;
}

void DataDirectoryStart::warnOfReadableFiles()
{
    // An empty list means nothing to say, and no message is shown.
    const QStringList readable = DataDirectory::readableByOthers(places_.dataDir);
    if (readable.isEmpty())
        return;
    // The names are listed twice: once joined with quotes for reading, and once joined with spaces
    // so that the chmod line can be typed as it stands.
    messages_.show(MessageIcon::Exclamation, MessageButtons::Ok, QStringLiteral("警告"),
                   QStringLiteral("数据文件夹“") + QDir::toNativeSeparators(places_.dataDir) +
                       QStringLiteral("”中的文件“") + readable.join(QStringLiteral("”、“")) +
                       QStringLiteral("”本机的其他账户也能读取。请只让本账户读写它们，"
                                      "例如：chmod 600 ") +
                       readable.join(u' ') + QStringLiteral("。"));
}

void DataDirectoryStart::tellWhereDataLives()
{
    // The status is reset to Ready as it is read. A Prepared status shows the message once, and a
    // second call then sees Ready and returns silently.
    if (std::exchange(status_, DataDirectory::Status::Ready) != DataDirectory::Status::Prepared)
        return;
    messages_.show(MessageIcon::Information, MessageButtons::Ok, QStringLiteral("信息"),
                   QStringLiteral("本程序的数据（设置、操作员、计时和帐目）保存在文件夹“") +
                       QDir::toNativeSeparators(places_.dataDir) +
                       QStringLiteral("”中。请定期备份这个文件夹。"));
}

} // namespace quorvel
