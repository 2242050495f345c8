// The counter's hot paths: one timing tick over a full café of 99 running rows (with its
// warnings before the limits, and without them as its floor), saving the machine table
// after a change, and a check-out (ledger record + table save).

#include "BareSqlite.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/SoundPlayer.h"
#include "sessions/LedgerRecord.h"
#include "sessions/LimitWarnings.h"
#include "sessions/MachineTable.h"
#include "sessions/MachineTableModel.h"
#include "sessions/TimingTick.h"
#include "storage/RecordStores.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace quorvel;

namespace {

constexpr int MachineCount = 99;

QByteArray passPhrase()
{
    return QByteArrayLiteral("Bench-phrase#1");
}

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

// 99 running rows: timed and time-limited in turn, the time-limited ones `minutesLeft`
// minutes before their limits at 11:00.
QList<MachineRow> runningRows(int minutesLeft = 600)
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
            const int elapsedAt11 = 120 - number % 60;
            row.limitMinutes = QString::number(elapsedAt11 + minutesLeft);
            row.deposit = QStringLiteral("20");
        }
        rows.append(row);
    }
    return rows;
}

// A café's program directory: "bak.edb" with 99 running rows and an empty "zb.edb", both
// protected and open as the program opens them, the ledger committing with the timing
// table.
struct Cafe
{
    QTemporaryDir dir;
    RecordStores stores;
    MachineTableModel table;

    [[nodiscard]] QString timingPath() const { return dir.filePath(TimingTable::fileName()); }
    [[nodiscard]] QString ledgerPath() const { return dir.filePath(Ledger::fileName()); }

    [[nodiscard]] bool open()
    {
        if (!stores.createTiming(timingPath(), passPhrase()) ||
            !stores.createLedger(ledgerPath(), passPhrase()) ||
            !stores.openTiming(timingPath(), passPhrase()) ||
            !stores.openLedger(ledgerPath(), passPhrase()) ||
            !ResetMachineRecords(table, stores.timing(), MachineCount))
            return false;
        table.setRows(runningRows());
        return true;
    }
};

// One tick over a full café whose 49 time-limited rows are all being warned, 3 and 2
// minutes before their limits in turn, with the warning set to `warning` minutes.
void timingTick99(benchmark::State& state, int warning)
{
    MachineTableModel table;
    FixedClock clock;
    Silent silent;
    LimitAlarm alarm(silent, silent, ProgramPlaces::portable(QStringLiteral("/cafe")));
    LimitWarnings warnings(table);
    warnings.setMinutes(warning);
    const BillingSettings billing{2.0F, 60, QStringLiteral("1")};
    table.setRows(runningRows(3));
    const QDateTime eleven = clock.now_;
    bool later = false;
    for (auto _ : state) {
        // Each tick a minute later or earlier than the one before, so that every elapsed
        // cell and every warning's minutes change, and no row ever reaches its limit.
        later = !later;
        clock.now_ = later ? eleven.addSecs(60) : eleven;
        TimingTick(table, clock, billing, alarm, warnings);
    }
    if (warnings.lines().size() != (warning > 0 ? MachineCount / 2 : 0))
        state.SkipWithError("the time-limited rows are not warned as they should be");
}

void BM_TimingTick99(benchmark::State& state)
{
    timingTick99(state, 5);
}
BENCHMARK(BM_TimingTick99)->Unit(benchmark::kMicrosecond);

// Its floor: the same tick with the warning turned off.
void BM_TimingTick99_NoWarning(benchmark::State& state)
{
    timingTick99(state, 0);
}
BENCHMARK(BM_TimingTick99_NoWarning)->Unit(benchmark::kMicrosecond);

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
        if (!SaveMachineTable(cafe.table, cafe.stores.timing()))
            state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_SaveMachineTable99)->Unit(benchmark::kMillisecond);

LedgerRecord checkoutRecord()
{
    return {QDateTime(QDate(2004, 3, 7), QTime(11, 0)),
            QStringLiteral("超级管理员"),
            QStringLiteral("01号"),
            StoredMoney::of(12.5),
            StoredMoney::of(12.5),
            QStringLiteral("按金额")};
}

// A confirmed check-out's writes: the record and the whole table, in one commit of both
// files.
void BM_Checkout(benchmark::State& state)
{
    Cafe cafe;
    if (!cafe.open()) {
        state.SkipWithError("cannot create the databases");
        return;
    }
    const LedgerRecord record = checkoutRecord();
    for (auto _ : state) {
        if (cafe.stores.bookCheckout(record, StoredMachines(cafe.table)) != CheckoutWrite::Booked)
            state.SkipWithError("check-out failed");
    }
}
BENCHMARK(BM_Checkout)->Unit(benchmark::kMillisecond);

// The floor of the check-out: the same writes on the same two files, attached on one
// connection, in one transaction, as bare SQLCipher calls with the texts made beforehand.
void BM_Checkout_Bare(benchmark::State& state)
{
    Cafe cafe;
    if (!cafe.open()) {
        state.SkipWithError("cannot create the databases");
        return;
    }
    cafe.stores.closeAll();
    sqlite3* raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(cafe.timingPath()).constData(), &raw, SQLITE_OPEN_READWRITE,
                    nullptr);
    const bench::Handle db(raw);
    const QByteArray key = passPhrase();
    const QByteArray ledger = QFile::encodeName(cafe.ledgerPath());
    const QByteArray attach = "ATTACH DATABASE '" + ledger + "' AS zb KEY '" + key + "'";
    sqlite3_stmt* insertRaw = nullptr;
    sqlite3_stmt* updateRaw = nullptr;
    const bool ready =
        sqlite3_key(db.get(), key.constData(), static_cast<int>(key.size())) == SQLITE_OK &&
        sqlite3_exec(db.get(), attach.constData(), nullptr, nullptr, nullptr) == SQLITE_OK &&
        sqlite3_exec(db.get(),
                     "PRAGMA main.journal_mode=DELETE; PRAGMA main.synchronous=EXTRA; "
                     "PRAGMA zb.journal_mode=DELETE; PRAGMA zb.synchronous=EXTRA;",
                     nullptr, nullptr, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db.get(),
                           "INSERT INTO zb.records(\"日期\", \"管理员\", \"机器号\", \"金额2\", "
                           "\"实际收费\", \"收费方式\") VALUES(?, ?, ?, ?, ?, ?)",
                           -1, &insertRaw, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db.get(),
                           "UPDATE main.records SET \"机器\"=?, \"状态\"=?, \"时间\"=?, "
                           "\"用时\"=?, \"金额\"=?, \"定时\"=?, \"押金\"=?, \"备注\"=?, "
                           "\"备注2\"=? WHERE rowid=?",
                           -1, &updateRaw, nullptr) == SQLITE_OK;
    const bench::Statement insert(insertRaw);
    const bench::Statement update(updateRaw);
    if (!ready) {
        state.SkipWithError(sqlite3_errmsg(db.get()));
        return;
    }
    std::vector<std::vector<QByteArray>> rows;
    for (const StoredMachine& machine : StoredMachines(cafe.table)) {
        rows.push_back(
            {machine.machine.toUtf8(), machine.state.toUtf8(), machine.startTime.toUtf8(),
             machine.elapsed.toUtf8(), machine.amount.toUtf8(), machine.limitMinutes.toUtf8(),
             machine.deposit.toUtf8(), machine.startDate.toUtf8(), machine.remark.toUtf8()});
    }
    const LedgerRecord record = checkoutRecord();
    const QByteArray date = record.date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
    const QByteArray name = record.operatorName.toUtf8();
    const QByteArray machine = record.machine.toUtf8();
    const QByteArray way = record.chargeWay.toUtf8();
    const auto bindText = [](sqlite3_stmt* statement, int index, const QByteArray& text) {
        return sqlite3_bind_text(statement, index, text.constData(), static_cast<int>(text.size()),
                                 SQLITE_STATIC) == SQLITE_OK;
    };
    for (auto _ : state) {
        bool ok = sqlite3_exec(db.get(), "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK &&
                  bindText(insert.get(), 1, date) && bindText(insert.get(), 2, name) &&
                  bindText(insert.get(), 3, machine) &&
                  sqlite3_bind_double(insert.get(), 4, 12.5) == SQLITE_OK &&
                  sqlite3_bind_double(insert.get(), 5, 12.5) == SQLITE_OK &&
                  bindText(insert.get(), 6, way) && sqlite3_step(insert.get()) == SQLITE_DONE;
        sqlite3_reset(insert.get());
        for (std::size_t record = 0; ok && record < rows.size(); ++record) {
            for (std::size_t column = 0; ok && column < rows[record].size(); ++column)
                ok = bindText(update.get(), static_cast<int>(column) + 1, rows[record][column]);
            ok = ok &&
                 sqlite3_bind_int64(update.get(), 10, static_cast<sqlite3_int64>(record) + 1) ==
                     SQLITE_OK &&
                 sqlite3_step(update.get()) == SQLITE_DONE;
            sqlite3_reset(update.get());
        }
        ok = ok && sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        if (!ok) {
            state.SkipWithError(sqlite3_errmsg(db.get()));
            return;
        }
    }
}
BENCHMARK(BM_Checkout_Bare)->Unit(benchmark::kMillisecond);

} // namespace
