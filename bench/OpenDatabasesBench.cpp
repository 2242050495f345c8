// Opening both databases as the start does (the timing database, then the ledger inside
// its connection), with an empty ledger and with one of a million records: opening should
// cost the same whatever the ledger holds, within 1.2 ×.

#include "BareSqlite.h"
#include "storage/RecordStores.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <sqlite3.h>

using namespace quorvel;

namespace {

QByteArray passPhrase()
{
    return QByteArrayLiteral("Bench-phrase#1");
}

// A program directory with a protected timing database of 99 records and a protected
// ledger of `records` check-outs, written in one bare statement (a million appends through
// the ledger would take minutes).
std::unique_ptr<QTemporaryDir> makeProgramDir(int records)
{
    auto dir = std::make_unique<QTemporaryDir>();
    const QString timing = dir->filePath(TimingTable::fileName());
    const QString ledger = dir->filePath(Ledger::fileName());
    {
        RecordStores stores;
        if (!stores.createTiming(timing, passPhrase()) ||
            !stores.createLedger(ledger, passPhrase()) ||
            !stores.openTiming(timing, passPhrase()) ||
            !stores.timing().save(QList<StoredMachine>(99)))
            return nullptr;
    }

    sqlite3* raw = nullptr;
    const int rc = sqlite3_open(QFile::encodeName(ledger).constData(), &raw);
    const bench::Handle db(raw);
    const QByteArray fill =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        QByteArray::number(records) +
        ") INSERT INTO records SELECT '2026-12-13 ' || printf('%02d', i % 24) || ':05:00', "
        "printf('%02d号', 1 + i % 99), 1.5, '超级管理员', '计时', 2 FROM n";
    if (rc != SQLITE_OK ||
        sqlite3_key(raw, passPhrase().constData(), static_cast<int>(passPhrase().size())) !=
            SQLITE_OK ||
        (records > 0 &&
         sqlite3_exec(raw, fill.constData(), nullptr, nullptr, nullptr) != SQLITE_OK))
        return nullptr;
    return dir;
}

void openDatabases(benchmark::State& state, int records)
{
    const std::unique_ptr<QTemporaryDir> dir = makeProgramDir(records);
    if (!dir) {
        state.SkipWithError("cannot set up the databases");
        return;
    }
    const QString timing = dir->filePath(TimingTable::fileName());
    const QString ledger = dir->filePath(Ledger::fileName());
    for (auto _ : state) {
        RecordStores stores;
        if (!stores.openTiming(timing, passPhrase()) || !stores.openLedger(ledger, passPhrase())) {
            state.SkipWithError("open failed");
            return;
        }
        benchmark::DoNotOptimize(stores.ledger().isWritable());
    }
}

void BM_OpenDatabases_LedgerEmpty(benchmark::State& state)
{
    openDatabases(state, 0);
}
BENCHMARK(BM_OpenDatabases_LedgerEmpty)->Unit(benchmark::kMillisecond);

void BM_OpenDatabases_Ledger1M(benchmark::State& state)
{
    openDatabases(state, 1'000'000);
}
BENCHMARK(BM_OpenDatabases_Ledger1M)->Unit(benchmark::kMillisecond);

} // namespace
