// The counter's hot paths: one timing tick over a full café of 99 running rows, saving
// the machine table after a change, and a check-out (ledger record + table save).

#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/SoundPlayer.h"
#include "sessions/LedgerRecord.h"
#include "sessions/MachineTable.h"
#include "sessions/MachineTableModel.h"
#include "sessions/TimingTick.h"
#include "storage/DatabaseSchemas.h"
#include "storage/RecordDatabases.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace quorvel;

namespace {

constexpr int MachineCount = 99;

class FixedClock final : public Clock
{
public:
    QDateTime now() const override { return now_; }
    QDateTime now_{QDate(2004, 3, 7), QTime(11, 0)};
};

class Silent final : public Messages, public SoundPlayer
{
public:
    MessageAnswer show(MessageIcon, MessageButtons, const QString&, const QString&) override
    {
        return MessageAnswer::Ok;
    }
    void notify(MessageIcon, const QString&, const QString&) override {}
    void play(const QString&) override {}
};

// 99 running rows: timed and time-limited (far from their limits) in turn.
QList<MachineRow> runningRows()
{
    QList<MachineRow> rows;
    for (int number = 1; number <= MachineCount; ++number) {
        MachineRow row = MachineRow::idle(number);
        row.state = (number % 2 ? SessionState::Timed : SessionState::Limited).toString();
        row.startTime = QStringLiteral("09:%1").arg(number % 60, 2, 10, QLatin1Char('0'));
        row.startDate = QStringLiteral("20040307");
        row.elapsed = QStringLiteral("0:00");
        row.amount = QStringLiteral("0");
        if (number % 2 == 0) {
            row.limitMinutes = QStringLiteral("600");
            row.deposit = QStringLiteral("20");
        }
        rows.append(row);
    }
    return rows;
}

// A café's program directory: "bak" with 99 running rows and an empty "zb", both open
// under a pass phrase.
struct Cafe
{
    QTemporaryDir dir;
    RecordDatabases databases;
    MachineTableModel table;

    [[nodiscard]] bool open()
    {
        const QByteArray phrase = QByteArrayLiteral("Bench-phrase#1");
        const QString bak = dir.filePath(TimingDatabaseFileName());
        const QString zb = dir.filePath(LedgerDatabaseFileName());
        if (!databases.CreateDatabase(bak, TimingDatabaseSchema()) ||
            !databases.CreateDatabase(zb, LedgerDatabaseSchema()) ||
            !databases.OpenDatabase(bak, TimingDatabaseAlias(), std::nullopt) ||
            !databases.SetDatabasePassPhrase(phrase) ||
            !databases.OpenDatabase(zb, LedgerDatabaseAlias(), std::nullopt) ||
            !databases.SetDatabasePassPhrase(phrase) ||
            !ResetMachineRecords(table, databases, MachineCount))
            return false;
        table.setRows(runningRows());
        return true;
    }
};

void BM_TimingTick99(benchmark::State& state)
{
    MachineTableModel table;
    FixedClock clock;
    Silent silent;
    LimitAlarm alarm(silent, silent, QStringLiteral("/cafe"));
    const BillingSettings billing{2.0F, 60, QStringLiteral("1")};
    table.setRows(runningRows());
    for (auto _ : state) {
        // Each tick a minute later, so that every elapsed cell and most amounts change.
        clock.now_ = clock.now_.addSecs(60);
        TimingTick(table, clock, billing, alarm);
    }
}
BENCHMARK(BM_TimingTick99)->Unit(benchmark::kMicrosecond);

void BM_SaveMachineTable99(benchmark::State& state)
{
    Cafe cafe;
    if (!cafe.open()) {
        state.SkipWithError("cannot create the databases");
        return;
    }
    int round = 0;
    for (auto _ : state) {
        cafe.table.setCell(round % MachineCount, MachineColumn::Remark, QString::number(round));
        ++round;
        if (!SaveMachineTable(cafe.table, cafe.databases))
            state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_SaveMachineTable99)->Unit(benchmark::kMillisecond);

void BM_Checkout(benchmark::State& state)
{
    Cafe cafe;
    if (!cafe.open()) {
        state.SkipWithError("cannot create the databases");
        return;
    }
    LedgerRecord record{QDateTime(QDate(2004, 3, 7), QTime(11, 0)),
                        QStringLiteral("超级管理员"),
                        QStringLiteral("01号"),
                        12.5,
                        12.5,
                        QStringLiteral("按金额")};
    for (auto _ : state) {
        // The two transactions of a confirmed check-out: the record, then the table.
        if (!AppendLedgerRecord(cafe.databases, record) ||
            !SaveMachineTable(cafe.table, cafe.databases))
            state.SkipWithError("check-out failed");
    }
}
BENCHMARK(BM_Checkout)->Unit(benchmark::kMillisecond);

} // namespace
