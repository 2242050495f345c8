#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;

namespace quorvel {

class Messages;
class UserFile;

// Asks the logged-in administrator for his password once more before something that only
// he may see: a person who finds the counter logged in and unattended cannot go on. The
// dialog is accepted only with the right password of an operator who holds the
// administrator right.
class PasswordConfirmDialog final : public QDialog
{
    Q_OBJECT

public:
    PasswordConfirmDialog(UserFile& userFile, Messages& messages, const QString& operatorName,
                          const QString& title, QWidget* parent);

    void accept() override;

private:
    UserFile& userFile_;
    Messages& messages_;
    QString operatorName_;
    QLineEdit* password_;
};

} // namespace quorvel
