#pragma once

#include <QColor>
#include <QDialog>
#include <QString>
#include <memory>

namespace Ui {
class CheckoutDialog;
}

namespace quorvel {

// What the operator sees at check-out, copied from the row when the dialog opens: the
// timing tick may go on changing the row meanwhile.
struct CheckoutSnapshot
{
    QString CheckoutStart;
    QString CheckoutElapsed;
    QString CheckoutAmount;
    QString CheckoutDeposit;
    QString SelectedRemark;
};

// The dialog "下机": the session's figures, the money received, the change, and how the
// session is charged. It only asks; the caller writes the ledger and frees the machine.
class CheckoutDialog final : public QDialog
{
    Q_OBJECT

public:
    CheckoutDialog(const CheckoutSnapshot& snapshot, const QColor& skinColor, QWidget* parent);
    ~CheckoutDialog() override;

    // True when "按用时收费" is chosen: the amount is charged and change is given.
    [[nodiscard]] bool chargesByTime() const;
    [[nodiscard]] QString amountText() const;
    [[nodiscard]] QString receivedText() const;

private:
    void onReceivedChanged();
    // The change handed back, shown and named for screen readers.
    void showChange(const QString& change);

    std::unique_ptr<Ui::CheckoutDialog> ui_;
    QString deposit_;
};

} // namespace quorvel
