#include "ChangeBillingDialog.h"

#include "platform/CheckedRadioFocus.h"
#include "platform/SkinEngine.h"
#include "sessions/TypedDropDown.h"
#include "ui_ChangeBillingDialog.h"

namespace quorvel {

ChangeBillingDialog::ChangeBillingDialog(BillingKind current, const QColor& skinColor,
                                         QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::ChangeBillingDialog>())
{
    ui_->setupUi(this);
    CheckedRadioFocus::install(*this);
    KeepTypedText(*ui_->押金编辑框);
    KeepTypedText(*ui_->限时编辑框);
    // The other kind is offered. The radio buttons have no handlers: the boxes stay as
    // they are set here whichever radio the operator picks afterwards.
    const bool toLimited = current == BillingKind::Timed;
    ui_->限时单选框->setChecked(toLimited);
    ui_->计时单选框->setChecked(!toLimited);
    ui_->押金编辑框->setEnabled(toLimited);
    ui_->限时编辑框->setEnabled(toLimited);

    // The divider line keeps its own colour.
    for (QWidget* widget :
         std::initializer_list<QWidget*>{this, ui_->限时单选框, ui_->计时单选框, ui_->押金标签,
                                         ui_->押金单位标签, ui_->限时标签, ui_->限时单位标签})
        PaintBackground(widget, skinColor);

    connect(ui_->更改按钮, &QPushButton::clicked, this, &ChangeBillingDialog::confirmed);
    connect(ui_->取消按钮, &QPushButton::clicked, this, &QDialog::reject);
}

ChangeBillingDialog::~ChangeBillingDialog() = default;

std::optional<BillingKind> ChangeBillingDialog::chosenKind() const
{
    if (ui_->计时单选框->isChecked())
        return BillingKind::Timed;
    if (ui_->限时单选框->isChecked())
        return BillingKind::Limited;
    return std::nullopt;
}

QString ChangeBillingDialog::depositText() const
{
    return ui_->押金编辑框->currentText();
}

QString ChangeBillingDialog::limitHoursText() const
{
    return ui_->限时编辑框->currentText();
}

} // namespace quorvel
