#pragma once

#include <QColor>
#include <QDialog>
#include <QString>
#include <memory>
#include <optional>

namespace Ui {
class ChangeBillingDialog;
}

namespace quorvel {

enum class BillingKind { Timed, Limited };

// The dialog "转换计费方式": offers the other billing kind than the session's own, with
// a deposit and a limit in hours for a time-limited one. It only asks; the command
// checks and applies the choice when "更改" is pressed, and closes the dialog.
class ChangeBillingDialog final : public QDialog
{
    Q_OBJECT

public:
    // `current` is the session's kind now.
    ChangeBillingDialog(BillingKind current, const QColor& skinColor, QWidget* parent);
    ~ChangeBillingDialog() override;

    // The kind whose radio button is selected, nothing when neither is.
    [[nodiscard]] std::optional<BillingKind> chosenKind() const;
    // The boxes' texts, as typed or picked.
    [[nodiscard]] QString depositText() const;
    [[nodiscard]] QString limitHoursText() const;

signals:
    // "更改" was pressed.
    void confirmed();

private:
    std::unique_ptr<Ui::ChangeBillingDialog> ui_;
};

} // namespace quorvel
