/*
 * Builds a modal dialog that asks for the named operator's password again and overrides accept, so
 * the dialog closes only when the digest of the typed password equals the stored digest and the
 * operator's category still carries the administrator right. The constructor connects the OK and
 * Cancel buttons to accept and reject. A wrong attempt clears the box, shows a message and hands
 * the focus back through FocusRules::correct, leaving the dialog open for another try.
 */
#include "PasswordConfirmDialog.h"

#include "operators/FocusRules.h"
#include "operators/PasswordBox.h"
#include "operators/PermissionCheck.h"
#include "platform/Messages.h"
#include "platform/PasswordDigest.h"
#include "storage/UserFile.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorvel {

PasswordConfirmDialog::PasswordConfirmDialog(UserFile& userFile, Messages& messages,
                                             const QString& operatorName, const QString& title,
                                             QWidget* parent)
    : QDialog(parent), userFile_(userFile), messages_(messages), operatorName_(operatorName),
      password_(new QLineEdit(this))
{
    setWindowTitle(title);
    auto* label = new QLabel(
        QStringLiteral("请再次输入管理员“") + operatorName + QStringLiteral("”的口令："), this);
    label->setBuddy(password_);
    password_->setObjectName(QStringLiteral("口令编辑框"));
    ShowAsterisks(password_);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("确定按钮"));
    // As the default button, OK is pressed by Enter in the password box, so Enter also goes
    // through the check in accept.
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("取消按钮"));
    connect(buttons, &QDialogButtonBox::accepted, this, &PasswordConfirmDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PasswordConfirmDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(password_);
    layout->addWidget(buttons);
    password_->setFocus();
}

void PasswordConfirmDialog::accept()
{
    // An empty stored digest (an operator without one) is refused by the condition below, whatever
    // is typed.
    const QString stored = userFile_.ReadOperatorDigest(operatorName_);
    // A password GBK cannot hold has no digest, and an operator without one never matches.
    const std::optional<QString> typed = PasswordDigest(password_->text());
    // The box is emptied before the outcome is known, so the typed password stays in it neither
    // after a success nor after a refusal.
    password_->clear();
    // The right is read from the file again at each attempt, not taken from the moment of login.
    if (!stored.isEmpty() && typed && *typed == stored &&
        PermissionCheck(userFile_, operatorName_).permitted) {
        QDialog::accept();
        return;
    }
    messages_.show(MessageIcon::Information, MessageButtons::Ok, QStringLiteral("错误"),
                   QStringLiteral("管理员口令不正确，请重新输入！"));
    FocusRules::correct(password_);
}

} // namespace quorvel
