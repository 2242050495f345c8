#include "LedgerWindow.h"

#include "accounting/CsvExport.h"
#include "accounting/HourlyChart.h"
#include "accounting/LedgerExport.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/ValueLabel.h"
#include "storage/Ledger.h"
#include "storage/RecordStores.h"
#include "ui_LedgerWindow.h"

#include <QHeaderView>

namespace quorvel {
namespace {

const QList<int>& recordColumnWidths()
{
    static const QList<int> widths{52, 60, 132, 78, 64, 64};
    return widths;
}

const QList<int>& summaryColumnWidths()
{
    static const QList<int> widths{36, 44, 72, 72};
    return widths;
}

void setColumnWidths(QTableView& view, const QList<int>& widths)
{
    for (int column = 0; column < widths.size(); ++column)
        view.setColumnWidth(column, widths[column]);
    view.verticalHeader()->setDefaultSectionSize(22);
}

} // namespace

LedgerWindow::LedgerWindow(LedgerServices services, QWidget* parent)
    : QDialog(parent), services_(std::move(services)), ui_(std::make_unique<Ui::LedgerWindow>())
{
    ui_->setupUi(this);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    ui_->RecordList->setModel(&records_);
    ui_->HourlySummaryList->setModel(&summary_);
    setColumnWidths(*ui_->RecordList, recordColumnWidths());
    setColumnWidths(*ui_->HourlySummaryList, summaryColumnWidths());
    ui_->RecordList->horizontalHeader()->setStretchLastSection(true);
    ui_->HourlySummaryList->horizontalHeader()->setStretchLastSection(true);
    // The records take the width they need; what the window grows by goes to the records
    // and the chart alike.
    ui_->左右分隔条->setStretchFactor(0, 3);
    ui_->左右分隔条->setStretchFactor(1, 2);
    ui_->左右分隔条->setSizes({515, 258});
    ui_->上下分隔条->setStretchFactor(0, 3);
    ui_->上下分隔条->setStretchFactor(1, 2);
    ui_->上下分隔条->setSizes({300, 240});
    chart_ = std::make_unique<HourlyChart>(*ui_->小时图表);

    connect(ui_->收帐按钮, &QPushButton::clicked, this, &LedgerWindow::CollectLedger);
    connect(ui_->导出按钮, &QPushButton::clicked, this, &LedgerWindow::exportRecords);
    connect(ui_->关闭按钮, &QPushButton::clicked, this, &QDialog::reject);

    FillRecordList();
    FillHourlySummary();
}

LedgerWindow::~LedgerWindow() = default;

void LedgerWindow::FillRecordList()
{
    const bool read = records_.fill(services_.stores.ledger());
    showTotals();
    // Neither collecting nor exporting a ledger that could not be read: a collection would
    // delete records nobody has seen counted.
    ui_->收帐按钮->setEnabled(read);
    ui_->导出按钮->setEnabled(read);
    if (!read)
        services_.messages.show(MessageIcon::Stop, MessageButtons::Ok, QStringLiteral("错误"),
                                QStringLiteral("无法读取账本数据库“") + Ledger::fileName() +
                                    QStringLiteral("”，窗口中没有列出记录，也不能收帐或导出。"
                                                   "账本没有改动。"));
}

void LedgerWindow::FillHourlySummary()
{
    summary_.fill(records_);
    chart_->show(summary_);
}

void LedgerWindow::CollectLedger()
{
    if (!services_.RequirePermission())
        return;
    if (services_.messages.show(
            MessageIcon::Information, MessageButtons::OkCancelDefaultCancel, QStringLiteral("收帐"),
            QStringLiteral("确认要收帐吗？此操作会清空数据库所有记录。")) != MessageAnswer::Ok)
        return;
    // The records go into the history in the commit that deletes them: nothing is deleted
    // that is not kept there.
    switch (services_.stores.collect(services_.CurrentOperator, services_.clock.now())) {
    case Collection::Collected:
        break;
    case Collection::NotKept:
        services_.messages.show(MessageIcon::Stop, MessageButtons::Ok, QStringLiteral("错误"),
                                QStringLiteral("收帐失败：历史数据库“") + History::fileName() +
                                    QStringLiteral("”没有打开，记录不能存入历史，没有删除任何"
                                                   "记录，本次没有收帐。"));
        return;
    case Collection::Failed:
        services_.messages.show(
            MessageIcon::Stop, MessageButtons::Ok, QStringLiteral("错误"),
            QStringLiteral(
                "收帐失败：账本数据库没有打开或无法写入，没有删除任何记录，本次没有收帐。"));
        return;
    }
    records_.clear();
    showTotals();
    services_.messages.show(MessageIcon::Information, MessageButtons::Ok, QStringLiteral("成功"),
                            QStringLiteral("收帐成功！"));
}

void LedgerWindow::exportRecords()
{
    CsvExport(services_.fileDialogs, services_.messages, services_.programDir)
        .run(records_.rowCount(), [this] { return LedgerCsv(records_); });
}

void LedgerWindow::showTotals()
{
    ShowValue(*ui_->总额值, ui_->总额标签->text(), records_.amountTotal().text());
    ShowValue(*ui_->实收值, ui_->实收标签->text(), records_.actualTotal().text());
}

} // namespace quorvel
