/*
 * Lets the logged-in operator replace his stored password digest. The constructor reads the digest
 * once into CurrentDigest. Each edit of the old-password box hashes it again and enables both new
 * boxes only on a match. OK checks again in a fixed order and writes the new digest before logging
 * the change and closing.
 */
#include "ChangePasswordWindow.h"

#include "operators/FocusRules.h"
#include "operators/OperatorFileFailure.h"
#include "operators/PasswordBox.h"
#include "platform/Messages.h"
#include "platform/PasswordDigest.h"
#include "storage/UserFile.h"
#include "ui_ChangePasswordWindow.h"

namespace quorvel {

ChangePasswordWindow::ChangePasswordWindow(UserFile& userFile, Messages& messages,
                                           const QString& operatorName, QWidget* parent,
                                           OperatorLog log)
    : QDialog(parent), userFile_(userFile), messages_(messages), log_(std::move(log)),
      CurrentOperator(operatorName), ui_(std::make_unique<Ui::ChangePasswordWindow>())
{
    ui_->setupUi(this);
    for (QLineEdit* box : {ui_->原口令编辑框, ui_->新口令编辑框, ui_->复核口令编辑框})
        ShowAsterisks(box);
    // Enter in any of the three boxes presses 确定, which is also the default when the dialog opens.
    FocusRules::install(this, {ui_->确定按钮, ui_->取消按钮},
                        {ui_->原口令编辑框, ui_->新口令编辑框, ui_->复核口令编辑框}, ui_->确定按钮);
    connect(ui_->确定按钮, &QPushButton::clicked, this, &ChangePasswordWindow::onOkClicked);
    connect(ui_->取消按钮, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui_->原口令编辑框, &QLineEdit::textChanged, this,
            &ChangePasswordWindow::onOldPasswordChanged);

    ui_->用户编辑框->setText(CurrentOperator);
    // Both new boxes start disabled because nothing typed has yet been compared with
    // CurrentDigest.
    ui_->新口令编辑框->setEnabled(false);
    ui_->复核口令编辑框->setEnabled(false);
    // An empty result is kept, and oldPasswordMatches then stays false, so the new boxes never
    // open for such an operator.
    CurrentDigest = userFile_.ReadOperatorDigest(CurrentOperator);
    ui_->原口令编辑框->setFocus();
}

ChangePasswordWindow::~ChangePasswordWindow() = default;

bool ChangePasswordWindow::oldPasswordMatches() const
{
    // No digest (a character GBK cannot hold) and no stored digest never match.
    const std::optional<QString> digest = PasswordDigest(ui_->原口令编辑框->text());
    return digest && !CurrentDigest.isEmpty() && *digest == CurrentDigest;
}

void ChangePasswordWindow::onOldPasswordChanged()
{
    const bool matches = oldPasswordMatches();
    ui_->新口令编辑框->setEnabled(matches);
    ui_->复核口令编辑框->setEnabled(matches);
}

void ChangePasswordWindow::refuse(MessageIcon icon, const QString& title, const QString& text,
                                  QLineEdit* correct)
{
    messages_.show(icon, MessageButtons::Ok, title, text);
    FocusRules::correct(correct);
}

void ChangePasswordWindow::onOkClicked()
{
    const QString error = QStringLiteral("错误");
    const QString password = ui_->新口令编辑框->text();
    // The check is repeated at OK and comes first, so each refusal sends the focus to the first
    // box that breaks a rule: old password, then confirmation, then emptiness, then encodability.
    if (!oldPasswordMatches()) {
        refuse(MessageIcon::Information, QStringLiteral("警告"),
               QStringLiteral("原始口令错误，请重新输入。如果你不知道原始口令，你将无权修改。"),
               ui_->原口令编辑框);
        return;
    }
    if (password != ui_->复核口令编辑框->text()) {
        refuse(MessageIcon::Stop, QString(), QStringLiteral("新密码复核错误，请重新设置密码！"),
               ui_->复核口令编辑框);
        return;
    }
    // An empty new password equals an empty confirmation, so it passes the previous check and is
    // caught here.
    if (password.isEmpty()) {
        refuse(MessageIcon::Information, error,
               QStringLiteral("用户口令不能为空，请重新输入用户新口令！"), ui_->新口令编辑框);
        return;
    }
    const std::optional<QString> digest = PasswordDigest(password);
    // Refused before writing, because a password without a digest could never match at login.
    if (!digest) {
        refuse(MessageIcon::Information, error,
               QStringLiteral("用户口令中有无法保存的字符，请重新输入用户新口令！"),
               ui_->新口令编辑框);
        return;
    }
    if (!userFile_.WriteOperatorDigest(CurrentOperator, *digest)) {
        // The old password still holds; the dialog stays with what was typed.
        ShowOperatorFileFailure(messages_, QStringLiteral("修改口令失败！"),
                                userFile_.UserFilePath(), userFile_.lastTrouble());
        return;
    }
    // Logged only after the write succeeded; the entry names the operator and holds no password.
    log_(QStringLiteral("修改口令"),
         QStringLiteral("用户“") + CurrentOperator + QStringLiteral("”"));
    accept();
}

} // namespace quorvel
