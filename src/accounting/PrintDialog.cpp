/*
 * Shows the choice of page orientation for printing a list. It then builds and previews the list
 * report, with the café name as title, the current operator, and today's date from the clock.
 */
#include "PrintDialog.h"

#include "accounting/ListReport.h"
#include "platform/CheckedRadioFocus.h"
#include "platform/Clock.h"
#include "storage/SettingsFile.h"
#include "ui_PrintDialog.h"

namespace quorvel {

PrintDialog::PrintDialog(PrintServices services, QWidget* parent)
    : QDialog(parent), services_(services), ui_(std::make_unique<Ui::PrintDialog>())
{
    ui_->setupUi(this);
    // Installed after setupUi, once the dialog's radio buttons exist.
    CheckedRadioFocus::install(*this);
    connect(ui_->预览打印按钮, &QPushButton::clicked, this, &PrintDialog::previewAndPrint);
    connect(ui_->取消按钮, &QPushButton::clicked, this, &QDialog::reject);
}

PrintDialog::~PrintDialog() = default;

PageOrientation PrintDialog::chosenOrientation() const
{
    // Only the landscape button decides: any other state, even none checked, gives portrait.
    return ui_->横向单选框->isChecked() ? PageOrientation::Landscape : PageOrientation::Portrait;
}

void PrintDialog::previewAndPrint()
{
    // The title is read at each click, so a café name changed in the settings meanwhile is used.
    const QString title = services_.settings.cafeName();
    PrintListReport(services_.engine, services_.list, title,
                    QStringLiteral("操作员：") + services_.CurrentOperator, chosenOrientation(),
                    services_.clock.now().date());
    // Closed whether the operator printed or not: the preview has had its say.
    accept();
}

} // namespace quorvel
