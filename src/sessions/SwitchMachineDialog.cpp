/*
 * Builds the machine-switch dialog from its form and paints it in the skin colour. The OK button
 * only emits confirmed, and the typed target is read back through targetText; Cancel rejects the
 * dialog.
 */
#include "SwitchMachineDialog.h"

#include "platform/SkinEngine.h"
#include "ui_SwitchMachineDialog.h"

namespace quorvel {

SwitchMachineDialog::SwitchMachineDialog(const QColor& skinColor, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::SwitchMachineDialog>())
{
    ui_->setupUi(this);
    // The divider line keeps its own colour.
    PaintBackground(this, skinColor);
    PaintBackground(ui_->换到标签, skinColor);

    connect(ui_->确定按钮, &QPushButton::clicked, this, &SwitchMachineDialog::confirmed);
    connect(ui_->取消按钮, &QPushButton::clicked, this, &QDialog::reject);
    // The focus starts in the target box, so the operator can type the number straight away.
    ui_->换到编辑框->setFocus();
}

SwitchMachineDialog::~SwitchMachineDialog() = default;

QString SwitchMachineDialog::targetText() const
{
    return ui_->换到编辑框->text();
}

} // namespace quorvel
