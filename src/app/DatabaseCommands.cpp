#include "DatabaseCommands.h"

#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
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
    return programDir_ + u'/' + TimingDatabaseFileName();
}

QString DatabaseCommands::ledgerPath() const
{
    return programDir_ + u'/' + LedgerDatabaseFileName();
}

void DatabaseCommands::OpenDatabases()
{
    if (databases_.OpenDatabase(timingPath(), TimingDatabaseAlias(), passPhrase_))
        hooks_.restoreMachineTable();
    else
        CreateTimingDatabase();
    if (!databases_.OpenDatabase(ledgerPath(), LedgerDatabaseAlias(), passPhrase_))
        CreateLedgerDatabase();
}

void DatabaseCommands::CreateTimingDatabase()
{
    const Texts texts{QStringLiteral("确认要重建计时数据库吗？"), QStringLiteral("信息"),
                      QStringLiteral("创建计时数据库失败！"),
                      QStringLiteral("创建计时数据库成功！"),
                      QStringLiteral("再次打开计时数据库失败！")};
    if (create(timingPath(), TimingDatabaseAlias(), texts, TimingDatabaseSchema()))
        hooks_.resetMachineTable();
}

void DatabaseCommands::CreateLedgerDatabase()
{
    const Texts texts{QStringLiteral("确认要重建记帐数据库吗？"), QString(),
                      QStringLiteral("创建记帐数据库失败！"),
                      QStringLiteral("创建记帐数据库成功！"),
                      QStringLiteral("再次打开记帐数据库失败！")};
    std::ignore = create(ledgerPath(), LedgerDatabaseAlias(), texts, LedgerDatabaseSchema());
}

bool DatabaseCommands::create(const QString& path, const QString& alias, const Texts& texts,
                              const QList<FieldDefinition>& schema)
{
    if (messages_.show(MessageIcon::Information, MessageButtons::OkCancel, QStringLiteral("询问"),
                       texts.question) != MessageAnswer::Ok)
        return false;
    if (databases_.SelectDatabase(alias))
        databases_.CloseCurrentDatabase();
    if (!moveAside(path) || !databases_.CreateDatabase(path, schema)) {
        messages_.show(MessageIcon::Information, MessageButtons::Ok, texts.createdTitle,
                       texts.failed);
        return false;
    }
    messages_.show(MessageIcon::Information, MessageButtons::Ok, texts.createdTitle, texts.created);
    if (!databases_.OpenDatabase(path, alias, std::nullopt)) {
        messages_.show(MessageIcon::Stop, MessageButtons::Ok, QStringLiteral("错误"),
                       texts.reopenFailed);
        return false;
    }
    std::ignore = databases_.SelectDatabase(alias);
    std::ignore = databases_.SetDatabasePassPhrase(passPhrase_);
    return true;
}

bool DatabaseCommands::moveAside(const QString& path) const
{
    if (!QFile::exists(path))
        return true;
    const QString stamp = clock_.now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = path + u'.' + stamp + QStringLiteral(".bad");
    for (int n = 2; QFile::exists(aside); ++n)
        aside = path + u'.' + stamp + u'-' + QString::number(n) + QStringLiteral(".bad");
    // A journal left by a crash belongs to the old file: it goes with it, or it would be
    // played back into the new one.
    const QString journal = path + QStringLiteral("-journal");
    if (QFile::exists(journal) && !QFile::rename(journal, aside + QStringLiteral("-journal")))
        return false;
    if (!QFile::rename(path, aside))
        return false;
    std::ignore = syncDirectoryOf(path);
    return true;
}

} // namespace quorvel
