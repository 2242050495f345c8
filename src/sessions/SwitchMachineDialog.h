#pragma once

#include <QColor>
#include <QDialog>
#include <QString>
#include <memory>

namespace Ui {
class SwitchMachineDialog;
}

namespace quorvel {

// The dialog "换机": the number of the machine a session moves to. It only asks; the
// command moves the session when "确定" is pressed and then closes the dialog.
class SwitchMachineDialog final : public QDialog
{
    Q_OBJECT

public:
    SwitchMachineDialog(const QColor& skinColor, QWidget* parent);
    ~SwitchMachineDialog() override;

    // The target box's text, as typed ("7", "07", or anything else).
    [[nodiscard]] QString targetText() const;

signals:
    // "确定" was pressed.
    void confirmed();

private:
    std::unique_ptr<Ui::SwitchMachineDialog> ui_;
};

} // namespace quorvel
