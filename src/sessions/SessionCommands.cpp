/*
 * Starts and ends sessions on the machine table and saves each change. StartSession fills the
 * chosen idle row's cells, then hands the earlier rows and a "上机" log entry to SaveTableChange,
 * which shows any refusal and puts the rows back. EndSession checks both the selector's machine
 * and the list's selected row, then asks, then runs the check-out dialog. It passes a ledger
 * record and its log entry to BookCheckout and turns each outcome into the farewell sound or an
 * error naming the file. Both commands refresh the idle count through the updateIdleStatus
 * callback.
 */
#include "SessionCommands.h"

#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/Numbers.h"
#include "platform/ProgramFilePath.h"
#include "platform/SkinEngine.h"
#include "platform/SoundPlayer.h"
#include "sessions/CheckoutDialog.h"
#include "sessions/LedgerRecord.h"
#include "sessions/MachineTable.h"
#include "sessions/MachineTableModel.h"
#include "sessions/TableChange.h"
#include "storage/RecordStores.h"

namespace quorvel {
namespace {

// Why a check-out's record did not reach the ledger, with its file when the trouble is one
// the operator can act on; a ledger that is not open, or an error without a name, keeps
// the short word it always had.
QString ledgerRefusal(const QString& path, WriteTrouble trouble)
{
    // Appended to either message, so the operator always learns that nothing was recorded and the
    // machine is still timing.
    const QString consequence = QStringLiteral("，本次下机没有记录，机器继续计时。");
    // The troubles listed first get the file's path, the trouble in words and advice; None,
    // NotOpen and Other fall through to the short text after the switch.
    switch (trouble) {
    case WriteTrouble::DiskFull:
    case WriteTrouble::ReadOnly:
    case WriteTrouble::Damaged:
    case WriteTrouble::Locked:
    case WriteTrouble::Unreadable:
        return QStringLiteral("记帐数据库“") + path + u'”' + TroubleWords(trouble) + consequence +
               u'\n' + TroubleAdvice(trouble);
    case WriteTrouble::None:
    case WriteTrouble::NotOpen:
    case WriteTrouble::Other:
        break;
    }
    return QStringLiteral("记帐数据库不能写入") + consequence;
}

} // namespace

SessionCommands::SessionCommands(SessionServices services) : services_(std::move(services)) {}

void SessionCommands::StartSession(const NewSession& input)
{
    MachineTableModel& table = services_.table;
    // The rows are copied before any check so SaveTableChange can restore exactly this state; the
    // early returns below change no cell, so the copy is then simply dropped.
    const QList<MachineRow> before = table.rows();
    // A selector text naming no row gives empty cell text, which cannot equal the idle state "未知",
    // so it reads as a running machine and is refused.
    const int row = RowFromSelectorText(input.selectorText);
    if (table.cellText(row, MachineColumn::State) != SessionState::Idle) {
        services_.messages.show(MessageIcon::Information, MessageButtons::Ok,
                                QStringLiteral("信息："), QStringLiteral("机器正在运行！"));
        return;
    }
    // timed is tested first: with both boxes checked the session is timed, and the limit and
    // deposit are not used.
    if (input.timed) {
        table.setCell(row, MachineColumn::State, SessionState::Timed);
    } else if (input.limited) {
        // Tested before any cell is written, so this refusal leaves the row idle.
        if (input.limitText.isEmpty() || input.depositText.isEmpty()) {
            services_.messages.show(MessageIcon::Information, MessageButtons::Ok, QString(),
                                    QStringLiteral("金额或时间不能为空！"));
            return;
        }
        table.setCell(row, MachineColumn::State, SessionState::Limited);
        // Hours as typed become minutes cut to a whole number by Numbers::truncate, e.g. 1.5 hours
        // gives 90.
        const double minutes = Numbers::toNumber(input.limitText) * 60;
        table.setCell(row, MachineColumn::LimitMinutes,
                      QString::number(Numbers::truncate(minutes)));
        table.setCell(row, MachineColumn::Deposit, input.depositText);
    }
    // Elapsed and amount start at zero for either kind of session.
    table.setCell(row, MachineColumn::Elapsed, QStringLiteral("0:00"));
    table.setCell(row, MachineColumn::Amount, QStringLiteral("0"));
    // One clock reading supplies both start time and start date, so the two cannot fall on either
    // side of midnight.
    const QDateTime now = services_.clock.now();
    table.setCell(row, MachineColumn::StartTime, now.toString(QStringLiteral("HH:mm")));
    table.setCell(row, MachineColumn::StartDate, now.toString(QStringLiteral("yyyyMMdd")));
    services_.updateIdleStatus();
    const MachineRow& started = table.row(row);
    // The log details are the state alone for a timed session; a limited one adds e.g.
    // "，押金50元，限时90分钟" from the stored cell texts.
    const QString details = started.state == SessionState::Limited
                                ? started.state + QStringLiteral("，押金") + started.deposit +
                                      QStringLiteral("元，限时") + started.limitMinutes +
                                      QStringLiteral("分钟")
                                : started.state;
    // A refusal has been shown and the row put back; nothing more to do.
    std::ignore =
        SaveTableChange(services_, before,
                        SessionEntry(services_, QStringLiteral("上机"), started.machine, details));
}

void SessionCommands::EndSession(const QString& selectorText, int selectedRow,
                                 const QString& selectedRemark, QWidget* parent)
{
    MachineTableModel& table = services_.table;
    // The state test follows the selector; the check-out itself the list's selected row,
    // which must hold a session too, or a ledger record would be written for an idle machine.
    const QString selectorState =
        table.cellText(RowFromSelectorText(selectorText), MachineColumn::State);
    const QString rowState = table.cellText(selectedRow, MachineColumn::State);
    // Both the selector's machine and the selected row must hold a session. hasRow catches a
    // selected row beyond the table, whose empty state text would otherwise not compare equal to
    // idle.
    if (selectorState == SessionState::Idle || !table.hasRow(selectedRow) ||
        rowState == SessionState::Idle) {
        services_.messages.show(MessageIcon::Information, MessageButtons::Ok,
                                QStringLiteral("信息："), QStringLiteral("该机器没有计费！"));
        return;
    }
    // Any answer but Yes ends the command with the table untouched and skips the idle refresh at
    // the end.
    if (services_.messages.show(MessageIcon::Information, MessageButtons::YesNo,
                                QStringLiteral("确认"),
                                QStringLiteral("确认下机？")) != MessageAnswer::Yes)
        return;

    // The row is read only after the question, so the snapshot holds the elapsed time and amount
    // the tick has reached by then.
    const MachineRow& row = table.row(selectedRow);
    const CheckoutSnapshot snapshot{row.startTime, row.elapsed, row.amount, row.deposit,
                                    selectedRemark};
    CheckoutDialog dialog(snapshot, services_.skins.GetSkinColor(), parent);
    // A dialog closed without acceptance skips every write but still reaches the idle refresh
    // below.
    if (dialog.exec() == QDialog::Accepted) {
        const double amount = Numbers::toNumber(dialog.amountText());
        LedgerRecord record;
        record.date = services_.clock.now();
        record.operatorName = services_.currentOperator;
        record.machine = table.cellText(selectedRow, MachineColumn::Machine);
        record.amount = StoredMoney::of(amount);
        // Charging by time books the amount twice; otherwise the received text is the actual
        // charge, e.g. 12.5 due with 10 received books 12.5 and 10.
        record.actualCharge = StoredMoney::of(
            dialog.chargesByTime() ? amount : Numbers::toNumber(dialog.receivedText()));
        record.chargeWay =
            dialog.chargesByTime() ? QStringLiteral("按金额") : QStringLiteral("按实收");
        // The money is taken only against a committed record: without one the session runs on.
        const AuditEntry entry = SessionEntry(
            services_, QStringLiteral("下机"), record.machine,
            QStringLiteral("应收") + record.amount.text() + QStringLiteral("元，实收") +
                record.actualCharge.text() + QStringLiteral("元，") + record.chargeWay);
        // The record, the row's return to idle and the entry go through BookCheckout together.
        // Only Booked plays the sound; each refusal shows a stop message saying the session was
        // not recorded.
        switch (BookCheckout(table, services_.stores, selectedRow, record, entry)) {
        case CheckoutWrite::Booked:
            services_.sound.play(services_.places.sharedFile(QStringLiteral("wav/欢迎再来.wav")));
            break;
        // A damaged ledger gets its own text, naming the file and saying the damaged file is kept.
        case CheckoutWrite::LedgerDamaged:
            services_.messages.show(
                MessageIcon::Stop, MessageButtons::Ok, QStringLiteral("错误"),
                QStringLiteral("记帐数据库“") +
                    ProgramFilePath(services_.places.dataDir, Ledger::fileName()) +
                    QStringLiteral("”已经损坏，本次下机没有记录，机器继续计时。\n"
                                   "请管理员重建记帐数据库，损坏的文件会保留下来。"));
            break;
        // Other ledger refusals are worded from the ledger's own trouble code by ledgerRefusal.
        case CheckoutWrite::LedgerRefused:
            services_.messages.show(
                MessageIcon::Stop, MessageButtons::Ok, QStringLiteral("错误"),
                ledgerRefusal(ProgramFilePath(services_.places.dataDir, Ledger::fileName()),
                              services_.stores.ledger().trouble()));
            break;
        // A timing table that was read only in part takes no save, so its message gives the
        // partly-read advice rather than a write cause.
        case CheckoutWrite::TableRefused:
            ShowTimingDatabaseRefusal(
                services_.messages, TimingDatabasePath(services_),
                services_.stores.timing().isPartlyRead()
                    ? QStringLiteral("：它没有能完整读出，本次下机没有记录，机器继续计时。\n") +
                          PartlyReadTimingAdvice()
                    : TimingRefusalCause(services_.stores.timing().trouble(),
                                         QStringLiteral("，本次下机没有记录，机器继续计时。"),
                                         false));
            break;
        }
    }
    // Reached after every path past the question, whatever the dialog or the write gave.
    services_.updateIdleStatus();
}

} // namespace quorvel
