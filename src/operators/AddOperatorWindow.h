#pragma once

#include "operators/OperatorServices.h"

#include <QDialog>
#include <memory>

class QLineEdit;

namespace Ui {
class AddOperatorWindow;
}

namespace quorvel {

class Messages;
enum class MessageIcon;
class UserFile;

// "添加新用户": names, checks and stores new operators one after another until the
// operator cancels. Each new name joins UserFile::OperatorNameList at once.
class AddOperatorWindow final : public QDialog
{
    Q_OBJECT

public:
    AddOperatorWindow(
        UserFile& userFile, Messages& messages, QWidget* parent,
        OperatorLog log = [](const QString&, const QString&) {});
    ~AddOperatorWindow() override;

private:
    void onOkClicked();
    // Shows why the input was refused and puts the focus where it must be corrected.
    void refuse(MessageIcon icon, const QString& title, const QString& text, QLineEdit* correct);

    UserFile& userFile_;
    Messages& messages_;
    OperatorLog log_;
    std::unique_ptr<Ui::AddOperatorWindow> ui_;
};

} // namespace quorvel
