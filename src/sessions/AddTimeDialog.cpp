#include "AddTimeDialog.h"

#include "platform/SkinEngine.h"
#include "sessions/TypedDropDown.h"
#include "ui_AddTimeDialog.h"

namespace quorvel {

AddTimeDialog::AddTimeDialog(const QColor& skinColor, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::AddTimeDialog>())
{
    ui_->setupUi(this);
    // Both boxes open empty: money is added only when the operator names it, so a
    // "确定" pressed out of habit adds nothing.
    KeepTypedText(*ui_->金额编辑框);
    KeepTypedText(*ui_->小时编辑框);
    ui_->金额编辑框->setCurrentIndex(-1);
    ui_->小时编辑框->setCurrentIndex(-1);

    for (QWidget* widget : std::initializer_list<QWidget*>{this, ui_->金额标签, ui_->金额单位标签,
                                                           ui_->小时标签, ui_->小时单位标签})
        PaintBackground(widget, skinColor);

    connect(ui_->确定按钮, &QPushButton::clicked, this, &AddTimeDialog::confirmed);
    ui_->金额编辑框->setFocus();
}

AddTimeDialog::~AddTimeDialog() = default;

QString AddTimeDialog::amountText() const
{
    return ui_->金额编辑框->currentText();
}

QString AddTimeDialog::hoursText() const
{
    return ui_->小时编辑框->currentText();
}

} // namespace quorvel
