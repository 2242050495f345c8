/*
 * Runs the ledger window. It fills the record list from the ledger once, at construction, and
 * derives the hour summary and the chart from that list, not from the database. Collection goes
 * through the permission check, then a confirmation, then the stores' collect call, and only a
 * Collected result empties the shown list and totals. Failures become messages that name the
 * failing database, its path, its trouble and what the operator can do. While the ledger could not
 * be read, the export and collection buttons stay disabled.
 */
#include "LedgerWindow.h"

#include "accounting/CsvExport.h"
#include "accounting/HourlyChart.h"
#include "accounting/LedgerExport.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/ProgramFilePath.h"
#include "platform/ValueLabel.h"
#include "storage/Ledger.h"
#include "storage/RecordStores.h"
#include "ui_LedgerWindow.h"

#include <QHeaderView>

namespace quorvel {
namespace {

// Why a collection failed, naming the file that refused it and its trouble: told that the
// ledger failed when the history did, an operator might rebuild a good ledger.
QString collectionFailure(const FailedWrite& failed, const QString& programDir)
{
    // The failure is put on the history only when the failed write names that file; any other file
    // value is reported as the ledger.
    const bool history = failed.file == FailedWrite::File::History;
    // The path carried by the failure comes first; when it is empty, the path is built from the
    // program directory and the matching database's file name.
    const QString path =
        !failed.path.isEmpty()
            ? failed.path
            : ProgramFilePath(programDir, history ? History::fileName() : Ledger::fileName());
    QString text = QStringLiteral("收帐失败：") +
                   (history ? QStringLiteral("历史数据库“") : QStringLiteral("账本数据库“")) +
                   path + u'”';
    // The first switch names the trouble: Locked and Unreadable use the shared wording, and None
    // and Other, which carry no cause, fall back to a general write error.
    switch (failed.trouble) {
    case WriteTrouble::NotOpen:
        text += QStringLiteral("没有打开");
        break;
    case WriteTrouble::DiskFull:
        text += QStringLiteral("所在的磁盘已满");
        break;
    case WriteTrouble::ReadOnly:
        text += QStringLiteral("不能写入，这个文件或它所在的文件夹是只读的");
        break;
    case WriteTrouble::Damaged:
        text += QStringLiteral("已经损坏");
        break;
    case WriteTrouble::Locked:
    case WriteTrouble::Unreadable:
        text += TroubleWords(failed.trouble);
        break;
    case WriteTrouble::None:
    case WriteTrouble::Other:
        text += QStringLiteral("写入时出错");
        break;
    }
    // The consequence differs by file: a history failure leaves the ledger untouched, so the text
    // tells the operator that no rebuild is needed.
    text += history ? QStringLiteral("，记录没有存入历史。账本没有改动，不需要重建，本次没有收帐。")
                    : QStringLiteral("，没有删除任何记录，本次没有收帐。");
    // The second switch adds advice on a line of its own, only for the troubles the operator can
    // act on; None, NotOpen and Other add nothing.
    switch (failed.trouble) {
    case WriteTrouble::DiskFull:
        text += QStringLiteral("\n请先腾出磁盘空间，再收帐。");
        break;
    case WriteTrouble::ReadOnly:
        text += QStringLiteral("\n请检查这个文件和它所在的文件夹是否可以写入。");
        break;
    case WriteTrouble::Locked:
        text += u'\n' + TroubleAdvice(failed.trouble);
        break;
    case WriteTrouble::Damaged:
    case WriteTrouble::Unreadable:
        // A rebuild is advised only for a damaged or unreadable ledger, since a history failure
        // has already been told that the ledger needs none.
        if (!history)
            text += QStringLiteral("\n请管理员重建记帐数据库，损坏的文件会保留下来。");
        break;
    case WriteTrouble::None:
    case WriteTrouble::NotOpen:
    case WriteTrouble::Other:
        break;
    }
    return text;
}

// Why the ledger could not be read, a line of its own after the word that it could not,
// when the file told a trouble the operator can act on; a ledger that is not open, or an
// error without a name, adds nothing.
QString unreadLedgerCause(const FileResult& read)
{
    QString advice;
    // Damaged gets its own rebuild advice, and DiskFull, Locked and Unreadable use the shared
    // advice. The rest return empty, so the caller's message ends without a cause line.
    switch (read.trouble) {
    case WriteTrouble::Damaged:
        advice = QStringLiteral("请管理员重建记帐数据库，损坏的文件会保留下来。");
        break;
    case WriteTrouble::DiskFull:
    case WriteTrouble::Locked:
    case WriteTrouble::Unreadable:
        advice = TroubleAdvice(read.trouble);
        break;
    case WriteTrouble::None:
    case WriteTrouble::NotOpen:
    case WriteTrouble::ReadOnly:
    case WriteTrouble::Other:
        return {};
    }
    // For a damaged ledger at path P the result reads: a newline, the ledger database with P in
    // quotes, the trouble words, a full stop, a newline, then the rebuild advice.
    return QStringLiteral("\n账本数据库“") + read.path + u'”' + TroubleWords(read.trouble) +
           QStringLiteral("。\n") + advice;
}

const QList<int>& recordColumnWidths()
{
    // Six widths in pixels, in Column order; the header stretches the last column beyond its width
    // anyway.
    static const QList<int> widths{52, 60, 132, 78, 64, 64};
    return widths;
}

const QList<int>& summaryColumnWidths()
{
    // Four widths, for the hour summary's Hour, Count, Amount and ActualCharge columns.
    static const QList<int> widths{36, 44, 72, 72};
    return widths;
}

void setColumnWidths(QTableView& view, const QList<int>& widths)
{
    // Only as many columns as there are widths get set; any further model columns keep the view's
    // default width.
    for (int column = 0; column < widths.size(); ++column)
        view.setColumnWidth(column, widths[column]);
    // Every row of either list is 22 pixels high.
    view.verticalHeader()->setDefaultSectionSize(22);
}

} // namespace

// services_ is moved in, but its reference members still refer to the owners outside, which must
// outlive the window.
LedgerWindow::LedgerWindow(LedgerServices services, QWidget* parent)
    : QDialog(parent), services_(std::move(services)), ui_(std::make_unique<Ui::LedgerWindow>())
{
    ui_->setupUi(this);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    // The views only display the window's own models, so each later fill or clear of records_ and
    // summary_ reaches them through a model reset.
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
    // These are the starting sizes, 515 pixels for the records and 258 for the right side; the
    // stretch factors only divide later growth.
    ui_->左右分隔条->setSizes({515, 258});
    ui_->上下分隔条->setStretchFactor(0, 3);
    ui_->上下分隔条->setStretchFactor(1, 2);
    ui_->上下分隔条->setSizes({300, 240});
    // The chart is made after setupUi, because it works on the chart view that setupUi creates.
    chart_ = std::make_unique<HourlyChart>(*ui_->小时图表);

    connect(ui_->收帐按钮, &QPushButton::clicked, this, &LedgerWindow::CollectLedger);
    connect(ui_->导出按钮, &QPushButton::clicked, this, &LedgerWindow::exportRecords);
    connect(ui_->关闭按钮, &QPushButton::clicked, this, &QDialog::reject);

    // Order matters: the summary is computed from the record list, so the records must be read
    // first. When the read fails, the summary is built from an empty list.
    FillRecordList();
    FillHourlySummary();
}

LedgerWindow::~LedgerWindow() = default;

void LedgerWindow::FillRecordList()
{
    // The totals are shown even when the read fails; fill has then emptied the list, so both
    // totals are 0.
    const FileResult read = records_.fill(services_.stores.ledger());
    showTotals();
    // Neither collecting nor exporting a ledger that could not be read: a collection would
    // delete records nobody has seen counted.
    ui_->收帐按钮->setEnabled(read.ok());
    ui_->导出按钮->setEnabled(read.ok());
    // A failed FileResult converts to false. The message names only the file name, then appends a
    // cause line when unreadLedgerCause returns one.
    if (!read)
        services_.messages.show(MessageIcon::Stop, MessageButtons::Ok, QStringLiteral("错误"),
                                QStringLiteral("无法读取账本数据库“") + Ledger::fileName() +
                                    QStringLiteral("”，窗口中没有列出记录，也不能收帐或导出。"
                                                   "账本没有改动。") +
                                    unreadLedgerCause(read));
}

void LedgerWindow::FillHourlySummary()
{
    summary_.fill(records_);
    chart_->show(summary_);
}

void LedgerWindow::CollectLedger()
{
    // The permission check shows its own refusal, so nothing more is said here when it fails.
    if (!services_.RequirePermission())
        return;
    // Cancel is the default button, and any answer but Ok leaves the ledger untouched.
    if (services_.messages.show(
            MessageIcon::Information, MessageButtons::OkCancelDefaultCancel, QStringLiteral("收帐"),
            QStringLiteral("确认要收帐吗？此操作会清空数据库所有记录。")) != MessageAnswer::Ok)
        return;
    // The records go into the history in the commit that deletes them: nothing is deleted
    // that is not kept there.
    FailedWrite failed;
    // Only the Failed outcome reads failed. NotKept gets its own message naming the history file,
    // because the history was not open to keep the records.
    switch (services_.stores.collect(services_.CurrentOperator, services_.clock.now(), nullptr,
                                     &failed)) {
    case Collection::Collected:
        break;
    case Collection::NotKept:
        services_.messages.show(MessageIcon::Stop, MessageButtons::Ok, QStringLiteral("错误"),
                                QStringLiteral("收帐失败：历史数据库“") + History::fileName() +
                                    QStringLiteral("”没有打开，记录不能存入历史，没有删除任何"
                                                   "记录，本次没有收帐。"));
        return;
    case Collection::Failed:
        services_.messages.show(MessageIcon::Stop, MessageButtons::Ok, QStringLiteral("错误"),
                                collectionFailure(failed, services_.programDir));
        return;
    }
    // The list is emptied here instead of rereading the ledger, and FillHourlySummary is not
    // called.
    records_.clear();
    showTotals();
    services_.messages.show(MessageIcon::Information, MessageButtons::Ok, QStringLiteral("成功"),
                            QStringLiteral("收帐成功！"));
}

void LedgerWindow::exportRecords()
{
    // The row count is passed alongside a lambda that builds the CSV from records_; after a
    // collection, that count is 0.
    CsvExport(services_.fileDialogs, services_.messages, services_.programDir)
        .run(records_.rowCount(), [this] { return LedgerCsv(records_); });
}

void LedgerWindow::showTotals()
{
    // Each value is shown with its own label's text as its name, and with the sum's exact or
    // approximate text.
    ShowValue(*ui_->总额值, ui_->总额标签->text(), records_.amountTotal().text());
    ShowValue(*ui_->实收值, ui_->实收标签->text(), records_.actualTotal().text());
}

} // namespace quorvel
