#pragma once

#include <QDialog>
#include <QString>
#include <memory>

namespace Ui {
class RemarkDialog;
}

namespace quorvel {

// The dialog "修改/查看": a machine's remark, to read and edit. The box takes at most
// MaxRemarkBytes of GBK text, the width of the remark's database field: an edit that
// would go beyond, or that holds a character GBK cannot hold, is undone at once.
// No cancel button: the close box discards the edit. It only asks; the command stores
// the text when "确定" is pressed and closes the dialog.
class RemarkDialog final : public QDialog
{
    Q_OBJECT

public:
    static constexpr qsizetype MaxRemarkBytes = 128;

    RemarkDialog(const QString& remark, QWidget* parent);
    ~RemarkDialog() override;

    [[nodiscard]] QString remarkText() const;

signals:
    // "确定" was pressed.
    void confirmed();

private:
    void onTextChanged();

    std::unique_ptr<Ui::RemarkDialog> ui_;
    QString accepted_; // the box's text after the last edit that kept the rule
    bool reverting_ = false;
};

} // namespace quorvel
