#include "TableChange.h"

#include "platform/Messages.h"
#include "sessions/MachineTable.h"
#include "sessions/MachineTableModel.h"
#include "sessions/SessionCommands.h"
#include "storage/DatabaseSchemas.h"
#include "storage/RecordDatabases.h"

namespace quorvel {

bool SaveTableChange(const SessionServices& services, const QList<MachineRow>& before)
{
    if (SaveMachineTable(services.table, services.databases))
        return true;
    if (!services.databases.IsDatabaseOpen(TimingDatabaseAlias()))
        return false;
    services.table.setRows(before);
    services.updateIdleStatus();
    ShowTimingDatabaseRefusal(services);
    return false;
}

void ShowTimingDatabaseRefusal(const SessionServices& services)
{
    services.messages.show(MessageIcon::Stop, MessageButtons::Ok, QStringLiteral("错误"),
                           QStringLiteral("计时数据库“") +
                               services.databases.DatabasePath(TimingDatabaseAlias()) +
                               QStringLiteral("”不能写入，刚才的操作没有保存，已经撤销。\n"
                                              "请检查这个文件和它所在的文件夹是否可以写入。"));
}

} // namespace quorvel
