/*
 * Offers every operator after the first of OperatorNameList and deletes the chosen one after a
 * confirming question. The user file is changed first, then the name list and the combo box. The
 * constructor leaves created_ false when fewer than two operators exist. Deleting the logged-in
 * operator asks the program to end, and removing the last offered operator closes the dialog.
 */
#include "DeleteOperatorWindow.h"

#include "operators/FocusRules.h"
#include "operators/OperatorFileFailure.h"
#include "platform/Messages.h"
#include "platform/ProgramExit.h"
#include "storage/UserFile.h"
#include "ui_DeleteOperatorWindow.h"

namespace quorvel {

DeleteOperatorWindow::DeleteOperatorWindow(OperatorServices services, QWidget* parent)
    : QDialog(parent), services_(std::move(services)),
      ui_(std::make_unique<Ui::DeleteOperatorWindow>())
{
    ui_->setupUi(this);
    // Enter on the list cancels: deleting takes a deliberate press of "删除".
    FocusRules::install(this, {ui_->删除按钮, ui_->取消按钮}, {ui_->用户组合框}, ui_->取消按钮);
    connect(ui_->删除按钮, &QPushButton::clicked, this, &DeleteOperatorWindow::onDeleteClicked);
    connect(ui_->取消按钮, &QPushButton::clicked, this, &QDialog::reject);

    const QStringList& operators = services_.userFile.OperatorNameList;
    // With one operator or none, mid(1) would be empty, so there is nothing to offer.
    if (operators.size() < 2) {
        services_.messages.show(MessageIcon::Information, MessageButtons::Ok,
                                QStringLiteral("错误"), QStringLiteral("没有可以删除的用户！"));
        return;
    }
    // For names [超级管理员, A, B] the box holds A at item 0 and B at item 1.
    ui_->用户组合框->addItems(operators.mid(1));
    ui_->用户组合框->setCurrentIndex(0);
    ui_->用户组合框->setFocus();
    created_ = true;
}

DeleteOperatorWindow::~DeleteOperatorWindow() = default;

void DeleteOperatorWindow::onDeleteClicked()
{
    const int item = ui_->用户组合框->currentIndex();
    // currentIndex is -1 only when the box is empty.
    if (item < 0)
        return;
    const QString name = ui_->用户组合框->currentText();
    const QString title = QStringLiteral("删除用户");
    if (services_.messages.show(MessageIcon::Question, MessageButtons::OkCancelDefaultCancel, title,
                                QStringLiteral("真的要删除用户") + name + QStringLiteral("吗？")) !=
        MessageAnswer::Ok)
        return;

    // Nothing in memory changes until the file no longer holds the operator's section.
    if (!services_.userFile.DeleteOperatorSection(name)) {
        // The operator stays, in the list and in the file, and stays chosen.
        ShowOperatorFileFailure(
            services_.messages, QStringLiteral("删除用户") + name + QStringLiteral("失败！"),
            services_.userFile.UserFilePath(), services_.userFile.lastTrouble());
        return;
    }
    // The list leaves out the first operator, so item i stands for entry i + 1.
    services_.userFile.OperatorNameList.removeAt(item + 1);
    services_.log(QStringLiteral("删除用户"), QStringLiteral("用户“") + name + QStringLiteral("”"));
    ui_->用户组合框->removeItem(item);
    ui_->用户组合框->setCurrentIndex(0);
    services_.messages.show(MessageIcon::Information, MessageButtons::Ok, title,
                            QStringLiteral("删除用户") + name + QStringLiteral("成功！"));
    if (name == services_.CurrentOperator) {
        services_.messages.show(MessageIcon::Information, MessageButtons::Ok, QString(),
                                QStringLiteral("当前登录用户被删除，程序将被关闭。请重新运行本程序"
                                               "并以其他用户身份登录。"));
        // The return skips the empty-list check, since the dialog is already accepted.
        services_.exit.end(0);
        accept();
        return;
    }
    // Once the last offered operator is deleted, there is nothing left to choose, so the dialog
    // closes itself.
    if (ui_->用户组合框->count() == 0)
        accept();
}

} // namespace quorvel
