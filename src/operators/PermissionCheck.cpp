/*
 * Looks up an operator's category under his own section of the user file, then looks up that
 * category under the category section. Only the exact value "真" grants the right; a missing entry
 * counts as "假". RequirePermission combines this check with the refusal message.
 */
#include "PermissionCheck.h"

#include "platform/Messages.h"
#include "storage/UserFile.h"

namespace quorvel {

Permission PermissionCheck(UserFile& userFile, const QString& operatorName)
{
    const QString path = userFile.UserFilePath();
    Permission permission;
    permission.category = userFile.ReadKeyValue(path, operatorName, UserFile::categoryKey());
    const QString right = userFile.ReadKeyValue(path, UserFile::categorySection(),
                                                permission.category, QStringLiteral("假"));
    permission.permitted = right == u"真";
    return permission;
}

void ShowPermissionRefusal(Messages& messages, const QString& category)
{
    messages.show(MessageIcon::Information, MessageButtons::Ok, QString(),
                  QStringLiteral("    你所属的分类(级别)是“") + category +
                      QStringLiteral("”，无执行此操作的权限，请用默认管理\r\n"
                                     "员或其他有此权限的用户身份重新登录！"));
}

bool RequirePermission(UserFile& userFile, Messages& messages, const QString& operatorName)
{
    const Permission permission = PermissionCheck(userFile, operatorName);
    if (!permission.permitted)
        ShowPermissionRefusal(messages, permission.category);
    return permission.permitted;
}

} // namespace quorvel
