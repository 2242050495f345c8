#include "TableChange.h"

#include "platform/Messages.h"
#include "platform/ProgramFilePath.h"
#include "sessions/MachineTable.h"
#include "sessions/MachineTableModel.h"
#include "sessions/SessionCommands.h"
#include "storage/RecordStores.h"

namespace quorvel {

bool SaveTableChange(const SessionServices& services, const QList<MachineRow>& before)
{
    if (SaveMachineTable(services.table, services.stores.timing()))
        return true;
    if (services.stores.timing().isDeclined())
        return false;
    services.table.setRows(before);
    services.updateIdleStatus();
    ShowTimingDatabaseRefusal(services.messages, TimingDatabasePath(services),
                              QStringLiteral("，刚才的操作没有保存，已经撤销。\n"
                                             "请检查这个文件和它所在的文件夹是否可以写入。"));
    return false;
}

void ShowTimingDatabaseRefusal(Messages& messages, const QString& path, const QString& consequence)
{
    messages.show(MessageIcon::Stop, MessageButtons::Ok, QStringLiteral("错误"),
                  QStringLiteral("计时数据库“") + path + QStringLiteral("”不能写入") + consequence);
}

QString TimingDatabasePath(const SessionServices& services)
{
    return ProgramFilePath(services.programDir, TimingTable::fileName());
}

} // namespace quorvel
