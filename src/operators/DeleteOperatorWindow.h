#pragma once

#include "operators/OperatorServices.h"

#include <QDialog>
#include <memory>

namespace Ui {
class DeleteOperatorWindow;
}

namespace quorvel {

// "删除用户": offers every operator but the first of UserFile::OperatorNameList (on a
// seeded file the initial administrator, who so can never be deleted) and deletes the
// one chosen after a question. Deleting the logged-in operator ends the program.
class DeleteOperatorWindow final : public QDialog
{
    Q_OBJECT

public:
    DeleteOperatorWindow(OperatorServices services, QWidget* parent);
    ~DeleteOperatorWindow() override;

    // False when no operator can be deleted: the operator has been told and the window
    // must not be shown.
    [[nodiscard]] bool created() const { return created_; }

private:
    void onDeleteClicked();

    OperatorServices services_;
    std::unique_ptr<Ui::DeleteOperatorWindow> ui_;
    bool created_ = false;
};

} // namespace quorvel
