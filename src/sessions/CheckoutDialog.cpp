#include "CheckoutDialog.h"

#include "platform/Numbers.h"
#include "platform/SkinEngine.h"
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
    ui_->上机时间值->setText(snapshot.CheckoutStart);
    ui_->用时值->setText(snapshot.CheckoutElapsed);
    ui_->金额值->setText(snapshot.CheckoutAmount);
    ui_->押金值->setText(snapshot.CheckoutDeposit);
    {
        // The first change is set just below, from all three figures.
        const QSignalBlocker quiet(ui_->实收编辑框);
        ui_->实收编辑框->setText(snapshot.CheckoutAmount);
    }
    ui_->找零值->setText(
        changeText(ui_->实收编辑框->text(), snapshot.CheckoutAmount, snapshot.CheckoutDeposit));
    ui_->备注标签->setText(snapshot.SelectedRemark);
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
        ui_->找零值->setText(QStringLiteral("0"));
        return;
    }
    ui_->找零值->setText(changeText(ui_->实收编辑框->text(), amountText(), deposit_));
}

} // namespace quorvel
