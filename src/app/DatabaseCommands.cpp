#include "DatabaseCommands.h"

#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/ProgramFilePath.h"
#include "sessions/TableChange.h"
#include "storage/DatabaseSchemas.h"
#include "storage/RecordDatabases.h"

#include <QFile>

namespace quorvel {

DatabaseCommands::DatabaseCommands(RecordDatabases& databases, Messages& messages,
                                   const Clock& clock, QString programDir, QByteArray passPhrase,
                                   TableHooks hooks)
    : databases_(databases), messages_(messages), clock_(clock), programDir_(std::move(programDir)),
      passPhrase_(std::move(passPhrase)), hooks_(std::move(hooks))
{}

QString DatabaseCommands::timingPath() const
{
    return ProgramFilePath(programDir_, TimingDatabaseFileName());
}

QString DatabaseCommands::ledgerPath() const
{
    return ProgramFilePath(programDir_, LedgerDatabaseFileName());
}

void DatabaseCommands::OpenDatabases()
{
    if (databases_.OpenDatabase(timingPath(), TimingDatabaseAlias(), passPhrase_)) {
        hooks_.restoreMachineTable();
        reportReadOnly(TimingDatabaseAlias());
    } else {
        CreateTimingDatabase();
    }
    if (openLedger())
        reportReadOnly(LedgerDatabaseAlias());
    else
        CreateLedgerDatabase();
}

bool DatabaseCommands::openLedger()
{
    const bool withTiming = databases_.IsDatabaseOpen(TimingDatabaseAlias());
    return databases_.OpenDatabase(ledgerPath(), LedgerDatabaseAlias(), passPhrase_,
                                   withTiming ? TimingDatabaseAlias() : QString());
}

void DatabaseCommands::reportReadOnly(const QString& alias)
{
    if (databases_.IsDatabaseWritable(alias))
        return;
    const bool timing = alias == TimingDatabaseAlias();
    const QString check = QStringLiteral("\n请检查这个文件和它所在的文件夹是否可以写入。");
    if (timing) {
        ShowTimingDatabaseRefusal(messages_, databases_.DatabasePath(alias),
                                  QStringLiteral("：上机、下机和其他修改都不能保存。") + check);
        return;
    }
    messages_.show(MessageIcon::Stop, MessageButtons::Ok, QStringLiteral("错误"),
                   QStringLiteral("记帐数据库“") + databases_.DatabasePath(alias) +
                       QStringLiteral("”不能写入：下机不能记帐，机器会继续计时。") + check);
}

void DatabaseCommands::CreateTimingDatabase()
{
    const Texts texts{QStringLiteral("确认要重建计时数据库吗？"), QStringLiteral("信息"),
                      QStringLiteral("创建计时数据库失败！"),
                      QStringLiteral("创建计时数据库成功！"),
                      QStringLiteral("再次打开计时数据库失败！")};
    // Closing the timing database closes the ledger opened with it.
    const bool ledgerWasOpen = databases_.IsDatabaseOpen(LedgerDatabaseAlias());
    const bool created = create(timingPath(), TimingDatabaseAlias(), texts, TimingDatabaseSchema());
    if (ledgerWasOpen && !databases_.IsDatabaseOpen(LedgerDatabaseAlias()) && openLedger())
        reportReadOnly(LedgerDatabaseAlias());
    if (created)
        hooks_.resetMachineTable();
}

void DatabaseCommands::CreateLedgerDatabase()
{
    const Texts texts{QStringLiteral("确认要重建记帐数据库吗？"), QString(),
                      QStringLiteral("创建记帐数据库失败！"),
                      QStringLiteral("创建记帐数据库成功！"),
                      QStringLiteral("再次打开记帐数据库失败！")};
    // Each outcome has shown its message; nothing further depends on it.
    std::ignore = create(ledgerPath(), LedgerDatabaseAlias(), texts, LedgerDatabaseSchema());
}

bool DatabaseCommands::create(const QString& path, const QString& alias, const Texts& texts,
                              const QList<FieldDefinition>& schema)
{
    if (messages_.show(MessageIcon::Information, MessageButtons::OkCancel, QStringLiteral("询问"),
                       texts.question) != MessageAnswer::Ok) {
        // A missing database the operator does not want is declined; a rebuild cancelled
        // leaves the open one in use (declining an open database changes nothing).
        databases_.DeclineDatabase(alias);
        return false;
    }
    const bool wasOpen = databases_.IsDatabaseOpen(alias);
    if (databases_.SelectDatabase(alias))
        databases_.CloseCurrentDatabase();
    // Protected from its first byte: a file is never left without its pass phrase.
    const std::optional<QString> aside = moveAside(path);
    if (!aside || !databases_.CreateDatabase(path, schema, passPhrase_)) {
        // Nothing was replaced: the old file goes back under its name and stays in use,
        // so that the changes after this one are saved as before.
        if (aside && !aside->isEmpty())
            putBack(*aside, path);
        if (wasOpen)
            std::ignore = open(path, alias); // one that does not open is refused from now on
        messages_.show(MessageIcon::Information, MessageButtons::Ok, texts.createdTitle,
                       texts.failed);
        return false;
    }
    messages_.show(MessageIcon::Information, MessageButtons::Ok, texts.createdTitle, texts.created);
    if (!open(path, alias)) {
        messages_.show(MessageIcon::Stop, MessageButtons::Ok, QStringLiteral("错误"),
                       texts.reopenFailed);
        return false;
    }
    reportReadOnly(alias);
    return databases_.SelectDatabase(alias);
}

bool DatabaseCommands::open(const QString& path, const QString& alias)
{
    return alias == LedgerDatabaseAlias() ? openLedger()
                                          : databases_.OpenDatabase(path, alias, passPhrase_);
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
