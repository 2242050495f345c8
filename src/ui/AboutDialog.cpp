#include "AboutDialog.h"

#include "ui/ProgramVersion.h"
#include "ui_AboutDialog.h"

namespace quorvel {

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::AboutDialog>())
{
    ui_->setupUi(this);
    setFixedSize(479, 318);
    ui_->版本标签->setText(QStringLiteral("版本 ") + ProgramVersion());
    // The labels show the picture through them. Their own style sheet wins over a skin's,
    // which may give labels a background and a dark text.
    for (QLabel* label : {ui_->透明标签1, ui_->透明标签2, ui_->版本标签}) {
        label->setAttribute(Qt::WA_TranslucentBackground);
        label->setStyleSheet(QStringLiteral("background: transparent; color: #ffffff;"));
    }
    ui_->透明标签1->setStyleSheet(
        QStringLiteral("background: transparent; color: #f5b041; font-weight: bold;"));
    connect(ui_->关于关闭按钮, &QPushButton::clicked, this, &QDialog::accept);
}

AboutDialog::~AboutDialog() = default;

} // namespace quorvel
