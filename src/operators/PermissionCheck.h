#pragma once

#include <QString>

namespace quorvel {

class Messages;
class UserFile;

struct Permission
{
    bool permitted = false;
    QString category; // the operator's category, possibly empty: the refusal names it
};

// Whether the operator's category carries the administrator right ("真" under
// "分类信息"). A missing category, or one without an entry, counts as "假".
[[nodiscard]] Permission PermissionCheck(UserFile& userFile, const QString& operatorName);

// The refusal every guarded command shows, naming the operator's category.
void ShowPermissionRefusal(Messages& messages, const QString& category);

// The guard of every command kept for the administrator right: the check, and the refusal
// when the operator lacks it. True when the command may go on.
[[nodiscard]] bool RequirePermission(UserFile& userFile, Messages& messages,
                                     const QString& operatorName);

} // namespace quorvel
