#pragma once

#include "operators/OperatorServices.h"

#include <QString>
#include <functional>

class QWidget;

namespace quorvel {

// The commands of the menu "&U.用户". Adding and deleting operators, backup and restore
// are guarded by the administrator right; logging in again and changing one's own
// password are open to every logged-in operator.
class OperatorCommands
{
public:
    explicit OperatorCommands(OperatorServices services);

    // "&D重新登陆": the login window as a modal dialog over `mainWindow`. On success
    // CurrentOperator is replaced and `setOperatorPanel` gets the new panel-0 text; true
    // then. Cancelling, closing or three wrong passwords keep the operator logged in.
    bool relogin(QWidget* mainWindow,
                 const std::function<void(const QString& panelText)>& setOperatorPanel);
    // "&A.添加用户"
    void addOperator(QWidget* parent);
    // "&C.删除用户"; may end the program (the logged-in operator deleted).
    void deleteOperator(QWidget* parent);
    // "&X.修改口令"
    void changePassword(QWidget* parent);
    // "&B.备份用户信息": a byte-for-byte copy of the enciphered operator file.
    void backupOperators();
    // "&H.还原用户信息": replaces the operator file by a backup, then ends the program so
    // that the next start reads it. A file that is not a backup of ours is refused.
    void restoreOperators();

private:
    // The administrator right of CurrentOperator; a refusal is shown here.
    [[nodiscard]] bool permitted();

    OperatorServices services_;
};

} // namespace quorvel
