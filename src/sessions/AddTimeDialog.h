#pragma once

#include <QColor>
#include <QDialog>
#include <QString>
#include <memory>

namespace Ui {
class AddTimeDialog;
}

namespace quorvel {

// The dialog "增加时间": money added to a time-limited session's deposit and hours added
// to its limit. No cancel button: the close box leaves the row as it was. It only asks;
// the command tops the row up when "确定" is pressed and closes the dialog.
class AddTimeDialog final : public QDialog
{
    Q_OBJECT

public:
    AddTimeDialog(const QColor& skinColor, QWidget* parent);
    ~AddTimeDialog() override;

    [[nodiscard]] QString amountText() const;
    [[nodiscard]] QString hoursText() const;

signals:
    // "确定" was pressed.
    void confirmed();

private:
    std::unique_ptr<Ui::AddTimeDialog> ui_;
};

} // namespace quorvel
