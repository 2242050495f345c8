#pragma once

#include "storage/WriteTrouble.h"

#include <QString>

namespace quorvel {

class Messages;

// Tells the operator that a change of the operator file could not be stored, so that he
// never takes it for done: `failed` says which change ("删除用户小王失败！"), the rest says
// that nothing was changed and names the file, with its trouble when the file told one
// (UserFile::lastTrouble), else as the file to check. Stop icon, title "错误".
void ShowOperatorFileFailure(Messages& messages, const QString& failed, const QString& path,
                             WriteTrouble trouble);

} // namespace quorvel
