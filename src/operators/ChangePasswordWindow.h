#pragma once

#include "operators/OperatorServices.h"

#include <QDialog>
#include <QString>
#include <memory>

class QLineEdit;

namespace Ui {
class ChangePasswordWindow;
}

namespace quorvel {

class Messages;
class UserFile;
enum class MessageIcon;

// "修改用户口令": the logged-in operator changes his own password. The new password can be
// typed only while the old one is right.
class ChangePasswordWindow final : public QDialog
{
    Q_OBJECT

public:
    ChangePasswordWindow(
        UserFile& userFile, Messages& messages, const QString& operatorName, QWidget* parent,
        OperatorLog log = [](const QString&, const QString&) {});
    ~ChangePasswordWindow() override;

private:
    [[nodiscard]] bool oldPasswordMatches() const;
    void onOldPasswordChanged();
    void onOkClicked();
    void refuse(MessageIcon icon, const QString& title, const QString& text, QLineEdit* correct);

    UserFile& userFile_;
    Messages& messages_;
    OperatorLog log_;
    QString CurrentOperator;
    // The operator's stored digest, held only while the dialog is open.
    QString CurrentDigest;
    std::unique_ptr<Ui::ChangePasswordWindow> ui_;
};

} // namespace quorvel
