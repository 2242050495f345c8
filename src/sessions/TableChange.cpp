/*
 * Saves changes of the machine table to the timing database together with their log entry, and
 * builds the error text shown when the save is refused. SaveTableChange composes that text from
 * TimingDatabasePath, TimingRefusalCause or PartlyReadTimingAdvice, and ShowTimingDatabaseRefusal
 * places it after "不能写入". Each consequence text therefore begins with its own punctuation.
 */
#include "TableChange.h"

#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/ProgramFilePath.h"
#include "sessions/MachineTable.h"
#include "sessions/MachineTableModel.h"
#include "sessions/SessionCommands.h"
#include "storage/RecordStores.h"

namespace quorvel {

bool SaveTableChange(const SessionServices& services, const QList<MachineRow>& before,
                     const std::optional<AuditEntry>& entry)
{
    // A table with fewer records than rows (a machine count raised in "mine.ini" by hand)
    // gains the missing records rather than losing rows.
    if (services.stores.saveMachines(StoredMachines(services.table), entry))
        return true;
    // When creating the database was declined, false is returned but the changed rows stay as they
    // are and no message is shown.
    if (services.stores.timing().isDeclined())
        return false;
    // The rows are put back before the idle status is recounted, so the recount sees the restored
    // table.
    services.table.setRows(before);
    services.updateIdleStatus();
    // A partly read database gets its own advice instead of a write trouble. Passing advise as
    // true means a trouble with no name of its own still asks for a writable file.
    ShowTimingDatabaseRefusal(
        services.messages, TimingDatabasePath(services),
        services.stores.timing().isPartlyRead()
            ? QStringLiteral("：它没有能完整读出，刚才的操作没有保存，"
                             "已经撤销。\n") +
                  PartlyReadTimingAdvice()
            : TimingRefusalCause(services.stores.timing().trouble(),
                                 QStringLiteral("，刚才的操作没有保存，已经撤销。"), true));
    return false;
}

QString TimingRefusalCause(WriteTrouble trouble, const QString& consequence, bool advise)
{
    switch (trouble) {
    case WriteTrouble::DiskFull:
    case WriteTrouble::Damaged:
    case WriteTrouble::Locked:
    case WriteTrouble::Unreadable:
        return u'，' + TroubleWords(trouble) + consequence + u'\n' + TroubleAdvice(trouble);
    // "不能写入" says it already: the file or its folder is read-only, or SQLite named no
    // trouble the operator could act on.
    case WriteTrouble::None:
    case WriteTrouble::NotOpen:
    case WriteTrouble::ReadOnly:
    case WriteTrouble::Other:
        break;
    }
    // With None, ReadOnly, NotOpen or Other, the result is only the consequence, plus the
    // writability check when advise is set.
    return advise ? consequence + QStringLiteral("\n请检查这个文件和它所在的文件夹是否可以写入。")
                  : consequence;
}

AuditEntry SessionEntry(const SessionServices& services, const QString& action,
                        const QString& machine, const QString& details)
{
    return {services.clock.now(), services.currentOperator, action, machine, details};
}

void ShowTimingDatabaseRefusal(Messages& messages, const QString& path, const QString& consequence)
{
    messages.show(MessageIcon::Stop, MessageButtons::Ok, QStringLiteral("错误"),
                  QStringLiteral("计时数据库“") + path + QStringLiteral("”不能写入") + consequence);
}

QString PartlyReadTimingAdvice()
{
    return QStringLiteral("请重建计时数据库，或者换上它的备份后重新启动本程序。");
}

QString TimingDatabasePath(const SessionServices& services)
{
    return ProgramFilePath(services.places.dataDir, TimingTable::fileName());
}

} // namespace quorvel
