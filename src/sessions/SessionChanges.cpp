#include "SessionChanges.h"

#include "platform/Messages.h"
#include "platform/Numbers.h"
#include "platform/SkinEngine.h"
#include "sessions/AddTimeDialog.h"
#include "sessions/ChangeBillingDialog.h"
#include "sessions/MachineTable.h"
#include "sessions/MachineTableModel.h"
#include "sessions/RemarkDialog.h"
#include "sessions/SwitchMachineDialog.h"
#include "sessions/TableChange.h"
#include "sessions/Tariff.h"
#include "storage/SettingsFile.h"

namespace quorvel {
namespace {

// What moves with a session to another machine; the label stays with the machine.
constexpr MachineColumn SessionColumns[] = {
    MachineColumn::State,     MachineColumn::StartTime,    MachineColumn::Elapsed,
    MachineColumn::Amount,    MachineColumn::LimitMinutes, MachineColumn::Deposit,
    MachineColumn::StartDate, MachineColumn::Remark,
};

} // namespace

SessionChanges::SessionChanges(SessionServices services, SettingsFile& settings)
    : services_(std::move(services)), settings_(settings)
{}

void SessionChanges::saveTable(const QList<MachineRow>& before,
                               const std::optional<AuditEntry>& entry)
{
    // A refusal has been shown and the rows put back; nothing more to do.
    std::ignore = SaveTableChange(services_, before, entry);
}

void SessionChanges::inform(const QString& text)
{
    services_.messages.show(MessageIcon::Information, MessageButtons::Ok, QStringLiteral("信息："),
                            text);
}

void SessionChanges::SwitchMachine(int listRow, QWidget* parent)
{
    MachineTableModel& table = services_.table;
    // Without a current row there is nothing to move: copying it would leave the target
    // with an empty state, a row that no command could free.
    if (!table.hasRow(listRow) ||
        table.cellText(listRow, MachineColumn::State) == SessionState::Idle) {
        inform(QStringLiteral("机器没有计时！"));
        return;
    }
    SwitchMachineDialog dialog(services_.skins.GetSkinColor(), parent);
    QObject::connect(&dialog, &SwitchMachineDialog::confirmed, &dialog, [&] {
        // The target's number as typed, like the machine selector's: a row outside the
        // table, the machine itself and a busy one all read as "not idle".
        const int target = RowFromSelectorText(dialog.targetText());
        if (table.cellText(target, MachineColumn::State) == SessionState::Idle) {
            const QList<MachineRow> before = table.rows();
            const MachineRow source = table.row(listRow);
            for (const MachineColumn column : SessionColumns)
                table.setCell(target, column, source.cell(column));
            ClearRow(table, listRow);
            const QString from = table.cellText(listRow, MachineColumn::Machine);
            const QString to = table.cellText(target, MachineColumn::Machine);
            saveTable(before,
                      SessionEntry(services_, QStringLiteral("换机"), from,
                                   QStringLiteral("从") + from + QStringLiteral("换到") + to));
        } else {
            inform(QStringLiteral("非空余机器！"));
        }
        dialog.accept();
    });
    dialog.exec();
}

void SessionChanges::ChangeBilling(int selectedRow, QWidget* parent)
{
    MachineTableModel& table = services_.table;
    const QString state = table.cellText(selectedRow, MachineColumn::State);
    if (state != SessionState::Timed && state != SessionState::Limited) {
        inform(QStringLiteral("非计时或限时机器！"));
        return;
    }
    ChangeBillingDialog dialog(state == SessionState::Timed ? BillingKind::Timed
                                                            : BillingKind::Limited,
                               services_.skins.GetSkinColor(), parent);
    QObject::connect(&dialog, &ChangeBillingDialog::confirmed, &dialog, [&] {
        const std::optional<BillingKind> kind = dialog.chosenKind();
        const QList<MachineRow> before = table.rows();
        if (kind == BillingKind::Timed) {
            table.setCell(selectedRow, MachineColumn::State, SessionState::Timed);
            table.setCell(selectedRow, MachineColumn::LimitMinutes, QString());
            table.setCell(selectedRow, MachineColumn::Deposit, QString());
        } else if (kind == BillingKind::Limited) {
            // The new limit must lie beyond the minutes already used, or the tick would
            // end the session at once.
            const int elapsed = ComputeRemaining(table.row(selectedRow)).ElapsedMinutes;
            const double hours = Numbers::toNumber(dialog.limitHoursText());
            if (Numbers::atLeast(elapsed - hours * 60, 0.0)) {
                inform(QStringLiteral("押金时间小于当前时间！"));
                return;
            }
            table.setCell(selectedRow, MachineColumn::State, SessionState::Limited);
            table.setCell(selectedRow, MachineColumn::LimitMinutes,
                          QString::number(Numbers::truncate(hours * 60)));
            table.setCell(selectedRow, MachineColumn::Deposit, dialog.depositText());
        } else {
            return;
        }
        const MachineRow& changed = table.row(selectedRow);
        QString details = state + QStringLiteral("转为") + changed.state;
        if (kind == BillingKind::Limited)
            details += QStringLiteral("，押金") + changed.deposit + QStringLiteral("元，限时") +
                       changed.limitMinutes + QStringLiteral("分钟");
        saveTable(before,
                  SessionEntry(services_, QStringLiteral("转换"), changed.machine, details));
        dialog.accept();
    });
    dialog.exec();
}

void SessionChanges::AddTime(int selectedRow, QWidget* parent)
{
    MachineTableModel& table = services_.table;
    if (table.cellText(selectedRow, MachineColumn::State) != SessionState::Limited) {
        inform(QStringLiteral("非限时机器！"));
        return;
    }
    settings_.LoadBillingSettings();
    AddTimeDialog dialog(services_.skins.GetSkinColor(), parent);
    QObject::connect(&dialog, &AddTimeDialog::confirmed, &dialog, [&] {
        // A limit reached while the dialog was open has turned the row "结帐"; it still
        // takes the money and minutes and keeps its state.
        const MachineRow& row = table.row(selectedRow);
        // The deposit keeps its fraction: it is money the customer has paid. The limit is
        // whole minutes.
        const double deposit = Numbers::toNumber(row.deposit);
        const int limit = Numbers::truncate(Numbers::toNumber(row.limitMinutes));
        const QString newDeposit =
            Numbers::toText(Numbers::toNumber(dialog.amountText()) + deposit);
        const QString newLimit =
            Numbers::toText(Numbers::toNumber(dialog.hoursText()) * 60 + limit);
        const QList<MachineRow> before = table.rows();
        table.setCell(selectedRow, MachineColumn::Deposit, newDeposit);
        table.setCell(selectedRow, MachineColumn::LimitMinutes, newLimit);
        saveTable(before,
                  SessionEntry(services_, QStringLiteral("续费"), row.machine,
                               QStringLiteral("续费") + dialog.amountText() +
                                   QStringLiteral("元，加时") + dialog.hoursText() +
                                   QStringLiteral("小时，押金") + newDeposit +
                                   QStringLiteral("元，限时") + newLimit + QStringLiteral("分钟")));
        dialog.accept();
    });
    dialog.exec();
}

void SessionChanges::ShowRemaining(int selectedRow)
{
    const MachineTableModel& table = services_.table;
    if (table.cellText(selectedRow, MachineColumn::Elapsed).isEmpty()) {
        inform(QStringLiteral("该机器没有剩余时间！"));
        return;
    }
    const MachineRow& row = table.row(selectedRow);
    // A timed session has no limit to count down to; its minutes used, negated, would
    // read as time left.
    if (row.limitMinutes.isEmpty()) {
        inform(QStringLiteral("该机器是计时上机，没有限时。"));
        return;
    }
    inform(QStringLiteral("该机器还剩：") + ComputeRemaining(row).RemainingMinutesText +
           QStringLiteral("分钟"));
}

void SessionChanges::EditRemark(int selectedRow, int listRow, QWidget* parent)
{
    RemarkDialog dialog(services_.table.cellText(selectedRow, MachineColumn::Remark), parent);
    QObject::connect(&dialog, &RemarkDialog::confirmed, &dialog, [&] {
        const QList<MachineRow> before = services_.table.rows();
        services_.table.setCell(listRow, MachineColumn::Remark, dialog.remarkText());
        saveTable(before, std::nullopt); // a remark moves no money
        dialog.accept();
    });
    dialog.exec();
}

void SessionChanges::ClearRemark(int listRow)
{
    const QList<MachineRow> before = services_.table.rows();
    const QString remark = services_.table.cellText(listRow, MachineColumn::Remark);
    services_.table.setCell(listRow, MachineColumn::Remark, QString());
    saveTable(before, SessionEntry(services_, QStringLiteral("清空"),
                                   services_.table.cellText(listRow, MachineColumn::Machine),
                                   QStringLiteral("清空备注：") + remark));
}

} // namespace quorvel
