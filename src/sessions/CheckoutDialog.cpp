#include "CheckoutDialog.h"

#include "platform/CheckedRadioFocus.h"
#include "platform/Numbers.h"
#include "platform/SkinEngine.h"
#include "platform/ValueLabel.h"
#include "ui_CheckoutDialog.h"

namespace quorvel {
namespace {

// The change handed back: what was received and the deposit, less the amount due.
QString changeText(const QString& received, const QString& amount, const QString& deposit)
{
    return Numbers::toText(Numbers::toNumber(received) + Numbers::toNumber(deposit) -
                           Numbers::toNumber(amount));
}

} // namespace

CheckoutDialog::CheckoutDialog(const CheckoutSnapshot& snapshot, const QColor& skinColor,
                               QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::CheckoutDialog>()),
      deposit_(snapshot.CheckoutDeposit)
{
    ui_->setupUi(this);
    CheckedRadioFocus::install(*this);
    ShowValue(*ui_->上机时间值, ui_->标签1->text(), snapshot.CheckoutStart);
    ShowValue(*ui_->用时值, ui_->标签2->text(), snapshot.CheckoutElapsed);
    ShowValue(*ui_->金额值, ui_->标签3->text(), snapshot.CheckoutAmount);
    ShowValue(*ui_->押金值, ui_->标签4->text(), snapshot.CheckoutDeposit);
    {
        // The first change is set just below, from all three figures.
        const QSignalBlocker quiet(ui_->实收编辑框);
        ui_->实收编辑框->setText(snapshot.CheckoutAmount);
    }
    showChange(
        changeText(ui_->实收编辑框->text(), snapshot.CheckoutAmount, snapshot.CheckoutDeposit));
    // The remark stands without a caption on the screen; a screen reader is told what it is.
    ShowValue(*ui_->备注标签, QStringLiteral("备注："), snapshot.SelectedRemark);
    ui_->按用时收费单选框->setChecked(true);

    PaintBackground(this, skinColor);
    PaintBackground(ui_->按用时收费单选框, skinColor);
    PaintBackground(ui_->按实际收费单选框, skinColor);
    for (QLabel* label : findChildren<QLabel*>())
        PaintBackground(label, skinColor);

    connect(ui_->实收编辑框, &QLineEdit::textChanged, this, &CheckoutDialog::onReceivedChanged);
    connect(ui_->确认下机按钮, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->取消按钮, &QPushButton::clicked, this, &QDialog::reject);
    ui_->实收编辑框->setFocus();
    ui_->实收编辑框->selectAll();
}

CheckoutDialog::~CheckoutDialog() = default;

bool CheckoutDialog::chargesByTime() const
{
    return ui_->按用时收费单选框->isChecked();
}

QString CheckoutDialog::amountText() const
{
    return ui_->金额值->text();
}

QString CheckoutDialog::receivedText() const
{
    return ui_->实收编辑框->text();
}

void CheckoutDialog::onReceivedChanged()
{
    // Switching the charge way does not recompute the change; only an edit does.
    if (!chargesByTime()) {
        showChange(QStringLiteral("0"));
        return;
    }
    showChange(changeText(ui_->实收编辑框->text(), amountText(), deposit_));
}

void CheckoutDialog::showChange(const QString& change)
{
    ShowValue(*ui_->找零值, ui_->标签7->text(), change);
}

} // namespace quorvel
