#include "DatabaseCommands.h"

#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/ProgramFilePath.h"
#include "sessions/TableChange.h"
#include "storage/HistorySchema.h"
#include "storage/RecordStores.h"

#include <QFile>

namespace quorvel {

DatabaseCommands::DatabaseCommands(RecordStores& stores, Messages& messages, const Clock& clock,
                                   QString programDir, QByteArray passPhrase, TableHooks hooks)
    : stores_(stores), messages_(messages), clock_(clock), programDir_(std::move(programDir)),
      passPhrase_(std::move(passPhrase)), hooks_(std::move(hooks))
{
    stores_.onHistoryLost([this] { reportHistoryNotKept(); });
}

QString DatabaseCommands::timingPath() const
{
    return ProgramFilePath(programDir_, TimingTable::fileName());
}

QString DatabaseCommands::ledgerPath() const
{
    return ProgramFilePath(programDir_, Ledger::fileName());
}

QString DatabaseCommands::historyPath() const
{
    return ProgramFilePath(programDir_, History::fileName());
}

void DatabaseCommands::OpenDatabases()
{
    // Each creation has told its outcome; the start goes on either way.
    if (const FileResult timing = stores_.openTiming(timingPath(), passPhrase_)) {
        hooks_.restoreMachineTable();
        if (stores_.timing().isPartlyRead())
            reportPartlyRead();
        else
            reportReadOnly(Store::Timing);
    } else {
        std::ignore = CreateTimingDatabase(timing);
    }
    if (const FileResult ledger = stores_.openLedger(ledgerPath(), passPhrase_))
        reportReadOnly(Store::Ledger);
    else
        std::ignore = CreateLedgerDatabase(ledger);
    openHistory();
}

void DatabaseCommands::openHistory()
{
    const QString path = historyPath();
    if (stores_.openHistory(path, passPhrase_)) {
        if (!stores_.history().isWritable())
            reportHistoryNotKept();
        return;
    }
    // A later program's file, or one that could not be upgraded, is sound: it stays where
    // it is, for that program or the next start.
    if (stores_.historyRefusal().reason != HistoryRefusal::Reason::None) {
        reportHistoryRefused(stores_.historyRefusal());
        return;
    }
    // A file that does not open may still hold years of takings: it is kept under another
    // name, never written over.
    if (QFile::exists(path)) {
        const std::optional<QString> aside = moveAside(path);
        if (!aside) {
            reportHistoryNotKept();
            return;
        }
        messages_.show(MessageIcon::Exclamation, MessageButtons::Ok, QStringLiteral("警告"),
                       QStringLiteral("历史数据库“") + path +
                           QStringLiteral("”已损坏或无法读取，已改名为“") + *aside +
                           QStringLiteral("”保留，并新建了历史数据库。"));
        if (stores_.openHistory(path, passPhrase_))
            return;
    }
    reportHistoryNotKept();
}

void DatabaseCommands::reportHistoryNotKept()
{
    if (historyNotKeptReported_)
        return;
    historyNotKeptReported_ = true;
    messages_.show(MessageIcon::Stop, MessageButtons::Ok, QStringLiteral("错误"),
                   QStringLiteral("历史数据库“") + historyPath() +
                       QStringLiteral("”不能打开或写入：从现在起不记录历史帐目和操作记录，"
                                      "也不能收帐。上机、下机照常进行。\n"
                                      "请检查这个文件和它所在的文件夹是否可以写入。"));
}

void DatabaseCommands::reportHistoryRefused(const HistoryRefusal& refusal)
{
    historyNotKeptReported_ = true;
    const QString notKept =
        QStringLiteral("：从现在起不记录历史帐目和操作记录，也不能收帐。上机、下机照常进行。\n");
    QString text = QStringLiteral("历史数据库“") + historyPath() + QStringLiteral("”");
    if (refusal.reason == HistoryRefusal::Reason::Newer) {
        text += QStringLiteral("是较新版本的本程序写的（文件的版本是%1，本程序只认识到版本%2），"
                               "本程序没有使用它，也没有改动它")
                    .arg(refusal.version)
                    .arg(HistorySchema::CurrentVersion) +
                notKept + QStringLiteral("请换用较新版本的本程序。");
    } else {
        text += QStringLiteral("是较早版本的本程序写的，把它升级到本程序的版本没有成功（");
        switch (refusal.trouble) {
        case WriteTrouble::DiskFull:
            text += QStringLiteral("所在的磁盘已满");
            break;
        case WriteTrouble::ReadOnly:
            text += QStringLiteral("这个文件或它所在的文件夹是只读的");
            break;
        case WriteTrouble::Damaged:
            text += QStringLiteral("文件已经损坏");
            break;
        case WriteTrouble::None:
        case WriteTrouble::NotOpen:
        case WriteTrouble::Locked:
        case WriteTrouble::Unreadable:
        case WriteTrouble::Other:
            text += QStringLiteral("写入时出错");
            break;
        }
        text += QStringLiteral("），文件保持原样") + notKept +
                (refusal.trouble == WriteTrouble::DiskFull
                     ? QStringLiteral("请先腾出磁盘空间，再重新启动本程序。")
                     : QStringLiteral("请检查这个文件和它所在的文件夹是否可以写入，"
                                      "再重新启动本程序。"));
    }
    messages_.show(MessageIcon::Stop, MessageButtons::Ok, QStringLiteral("错误"), text);
}

void DatabaseCommands::reportPartlyRead()
{
    messages_.show(MessageIcon::Stop, MessageButtons::Ok, QStringLiteral("错误"),
                   QStringLiteral("计时数据库“") + stores_.timing().path() +
                       QStringLiteral("”没有能完整读出：列表中只有读出的机器，没有读出的机器"
                                      "显示为空闲。这个文件里的内容没有作任何改动。\n"
                                      "在重建计时数据库，或者换上它的备份并重新启动本程序之前，"
                                      "计时的改动都不能保存。"));
}

void DatabaseCommands::reportReadOnly(Store store)
{
    const QString check = QStringLiteral("\n请检查这个文件和它所在的文件夹是否可以写入。");
    if (store == Store::Timing) {
        if (!stores_.timing().isWritable())
            ShowTimingDatabaseRefusal(messages_, stores_.timing().path(),
                                      QStringLiteral("：上机、下机和其他修改都不能保存。") + check);
        return;
    }
    if (!stores_.ledger().isWritable())
        messages_.show(MessageIcon::Stop, MessageButtons::Ok, QStringLiteral("错误"),
                       QStringLiteral("记帐数据库“") + stores_.ledger().path() +
                           QStringLiteral("”不能写入：下机不能记帐，机器会继续计时。") + check);
}

bool DatabaseCommands::CreateTimingDatabase(const FileResult& notOpened)
{
    const Texts texts{QStringLiteral("确认要重建计时数据库吗？"), QStringLiteral("信息"),
                      QStringLiteral("创建计时数据库失败！"),
                      QStringLiteral("创建计时数据库成功！"),
                      QStringLiteral("再次打开计时数据库失败！")};
    // Closing the timing database closes the ledger opened with it.
    const bool ledgerWasOpen = stores_.ledger().isOpen();
    const bool created = create(Store::Timing, texts, notOpened);
    if (ledgerWasOpen && !stores_.ledger().isOpen() &&
        stores_.openLedger(ledgerPath(), passPhrase_))
        reportReadOnly(Store::Ledger);
    if (created)
        hooks_.resetMachineTable();
    return created;
}

bool DatabaseCommands::CreateLedgerDatabase(const FileResult& notOpened)
{
    const Texts texts{QStringLiteral("确认要重建记帐数据库吗？"), QString(),
                      QStringLiteral("创建记帐数据库失败！"),
                      QStringLiteral("创建记帐数据库成功！"),
                      QStringLiteral("再次打开记帐数据库失败！")};
    return create(Store::Ledger, texts, notOpened);
}

QString DatabaseCommands::troubleLine(Store store, const FileResult& result)
{
    return (store == Store::Timing ? QStringLiteral("\n计时数据库“")
                                   : QStringLiteral("\n记帐数据库“")) +
           result.path + u'”' + TroubleWords(result.trouble) + u'。';
}

FileResult DatabaseCommands::notMovedAside(const QString& path)
{
    return {path, TroubleOfPlace(path), QStringLiteral("cannot move the file aside")};
}

bool DatabaseCommands::create(Store store, const Texts& texts, const FileResult& notOpened)
{
    const bool timing = store == Store::Timing;
    // A file that is there and did not open is named with its trouble: the operator
    // decides on a rebuild knowing why. A missing one needs no word.
    const QString why = !notOpened.ok() && QFile::exists(notOpened.path)
                            ? troubleLine(store, notOpened)
                            : QString();
    // Rebuilding a database in use replaces it: a stray Enter must not. A missing one is
    // made on Enter, as the start expects.
    const bool inUse = timing ? stores_.timing().isOpen() : stores_.ledger().isOpen();
    if (messages_.show(MessageIcon::Information,
                       inUse ? MessageButtons::OkCancelDefaultCancel : MessageButtons::OkCancel,
                       QStringLiteral("询问"), texts.question + why) != MessageAnswer::Ok) {
        // A missing database the operator does not want is declined; a rebuild cancelled
        // leaves the open one in use.
        if (timing && !stores_.timing().isOpen())
            stores_.declineTiming();
        else if (!timing && !stores_.ledger().isOpen())
            stores_.declineLedger();
        return false;
    }
    const QString path = timing ? timingPath() : ledgerPath();
    const bool wasOpen = inUse;
    if (timing)
        stores_.closeTiming();
    else
        stores_.closeLedger();
    // Protected from its first byte: a file is never left without its pass phrase.
    const std::optional<QString> aside = moveAside(path);
    lastAside_ = aside.value_or(QString());
    const FileResult made = !aside   ? notMovedAside(path)
                            : timing ? stores_.createTiming(path, passPhrase_)
                                     : stores_.createLedger(path, passPhrase_);
    if (!made) {
        // Nothing was replaced: the old file goes back under its name and stays in use,
        // so that the changes after this one are saved as before.
        if (aside && !aside->isEmpty())
            putBack(*aside, path);
        if (wasOpen)
            std::ignore = open(store); // one that does not open is refused from now on
        messages_.show(MessageIcon::Information, MessageButtons::Ok, texts.createdTitle,
                       texts.failed + troubleLine(store, made) + u'\n' +
                           TroubleAdvice(made.trouble));
        return false;
    }
    messages_.show(MessageIcon::Information, MessageButtons::Ok, texts.createdTitle, texts.created);
    if (const FileResult reopened = open(store); !reopened) {
        messages_.show(MessageIcon::Stop, MessageButtons::Ok, QStringLiteral("错误"),
                       texts.reopenFailed + troubleLine(store, reopened) + u'\n' +
                           TroubleAdvice(reopened.trouble));
        return false;
    }
    reportReadOnly(store);
    return true;
}

FileResult DatabaseCommands::open(Store store)
{
    return store == Store::Timing ? stores_.openTiming(timingPath(), passPhrase_)
                                  : stores_.openLedger(ledgerPath(), passPhrase_);
}

std::optional<QString> DatabaseCommands::moveAside(const QString& path) const
{
    if (!QFile::exists(path))
        return QString();
    const QString stamp = clock_.now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = path + u'.' + stamp + QStringLiteral(".bad");
    for (int n = 2; QFile::exists(aside); ++n)
        aside = path + u'.' + stamp + u'-' + QString::number(n) + QStringLiteral(".bad");
    // A journal left by a crash belongs to the old file: it goes with it, or it would be
    // played back into the new one.
    const QString journal = path + QStringLiteral("-journal");
    const bool journalMoved = QFile::exists(journal);
    if (journalMoved && !QFile::rename(journal, aside + QStringLiteral("-journal")))
        return std::nullopt;
    if (!QFile::rename(path, aside)) {
        if (journalMoved)
            std::ignore = QFile::rename(aside + QStringLiteral("-journal"), journal);
        return std::nullopt;
    }
    // The renames are done; a lost sync at worst brings the old name back after a power
    // cut, which the next start asks about again.
    std::ignore = syncDirectoryOf(path);
    return aside;
}

void DatabaseCommands::putBack(const QString& aside, const QString& path) const
{
    // Renames back within the folder that just allowed them the other way; should one
    // fail after all, the file keeps its ".bad" name, where the operator finds it.
    if (QFile::rename(aside, path) && QFile::exists(aside + QStringLiteral("-journal")))
        std::ignore =
            QFile::rename(aside + QStringLiteral("-journal"), path + QStringLiteral("-journal"));
    std::ignore = syncDirectoryOf(path);
}

} // namespace quorvel
