// The ledger window's read of a 100,000-record ledger (the records into the window's
// model, both totals and the hour summary) against a plain SELECT of the same file
// through the SQLCipher C API; and the collection of the whole ledger into an empty history
// against a plain INSERT … SELECT and DELETE in one transaction. Goals: the read within
// 2 × bare and 0.5 s, the collection within 2 × bare.

#include "BareSqlite.h"
#include "accounting/HourlySummaryList.h"
#include "accounting/RecordList.h"
#include "storage/DatabaseSchemas.h"
#include "storage/RecordStores.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <random>
#include <sqlite3.h>

using namespace quorvel;

namespace {

constexpr int RecordCount = 100000;

QByteArray passPhrase()
{
    return QByteArrayLiteral("Bench-phrase#1");
}

using bench::Handle;
using bench::Statement;

// An open, keyed connection to the file, its key derived and its pragmas those of the
// program; null when it fails.
Handle openBare(const QString& path)
{
    sqlite3* raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    Handle db(raw);
    const QByteArray key = passPhrase();
    if (sqlite3_key(db.get(), key.constData(), static_cast<int>(key.size())) != SQLITE_OK ||
        sqlite3_exec(db.get(),
                     "PRAGMA journal_mode=DELETE; PRAGMA synchronous=EXTRA; "
                     "SELECT count(*) FROM sqlite_master;",
                     nullptr, nullptr, nullptr) != SQLITE_OK)
        return nullptr;
    return db;
}

// A year of check-outs at a café of 60 machines: prices in half yuan, most charged in
// full, some charged a round sum, four operators. With `distinctAmounts` every amount
// differs, the worst case for the window, which remembers the counts of amounts it met.
bool makeLedger(const QString& path, bool distinctAmounts = false)
{
    RecordStores maker;
    if (!maker.createLedger(path, passPhrase()))
        return false;
    const Handle db = openBare(path);
    sqlite3_stmt* raw = nullptr;
    if (!db || sqlite3_exec(db.get(), "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db.get(),
                           "INSERT INTO records(\"日期\", \"机器号\", \"金额2\", \"管理员\", "
                           "\"收费方式\", \"实际收费\") VALUES(?, ?, ?, ?, ?, ?)",
                           -1, &raw, nullptr) != SQLITE_OK)
        return false;
    const Statement insert(raw);
    const QList<QByteArray> operators{"超级管理员", "小王", "老板", "阿芳"};
    std::mt19937 random(20240307);
    const QDateTime start(QDate(2023, 3, 7), QTime(8, 0));
    for (int i = 0; i < RecordCount; ++i) {
        const QByteArray date = start.addSecs(i * 315LL + random() % 300)
                                    .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                    .toUtf8();
        const QByteArray machine =
            QString::number(1 + random() % 60).rightJustified(2, u'0').toUtf8() + "号";
        // Stored as a check-out stores them: the decimal amount rounded to single precision.
        const float amount = distinctAmounts ? static_cast<float>(i / 100.0 + 0.01)
                                             : static_cast<float>(1 + random() % 40) / 2.0f;
        const bool byAmount = random() % 5 != 0;
        const float actual = byAmount ? amount : static_cast<float>(static_cast<int>(amount));
        const QByteArray way = byAmount ? "按金额" : "按实收";
        const QByteArray& name = operators[static_cast<qsizetype>(random() % 4)];
        sqlite3_bind_text(raw, 1, date.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(raw, 2, machine.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(raw, 3, static_cast<double>(amount));
        sqlite3_bind_text(raw, 4, name.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(raw, 5, way.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(raw, 6, static_cast<double>(actual));
        if (sqlite3_step(raw) != SQLITE_DONE)
            return false;
        sqlite3_reset(raw);
    }
    return sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
}

void openLedger(benchmark::State& state, bool distinctAmounts)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(LedgerDatabaseFileName());
    RecordStores stores;
    if (!makeLedger(path, distinctAmounts) || !stores.openLedger(path, passPhrase())) {
        state.SkipWithError("cannot set up the ledger");
        return;
    }
    for (auto _ : state) {
        RecordList records;
        HourlySummaryList summary;
        if (!records.fill(stores.ledger()) || records.rowCount() != RecordCount) {
            state.SkipWithError("the ledger was not read whole");
            return;
        }
        summary.fill(records);
        benchmark::DoNotOptimize(records.amountTotal().text());
        benchmark::DoNotOptimize(records.actualTotal().text());
        benchmark::DoNotOptimize(summary.text(23, HourlySummaryList::ActualCharge));
    }
    state.SetItemsProcessed(state.iterations() * RecordCount);
}

void BM_OpenLedger100k(benchmark::State& state)
{
    openLedger(state, false);
}
BENCHMARK(BM_OpenLedger100k)->Unit(benchmark::kMillisecond);

void BM_OpenLedger100k_DistinctAmounts(benchmark::State& state)
{
    openLedger(state, true);
}
BENCHMARK(BM_OpenLedger100k_DistinctAmounts)->Unit(benchmark::kMillisecond);

// Every field of every record stepped over and touched, and nothing kept.
void BM_ReadLedger100k_Bare(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(LedgerDatabaseFileName());
    const Handle db = makeLedger(path) ? openBare(path) : nullptr;
    if (!db) {
        state.SkipWithError("cannot set up the ledger");
        return;
    }
    for (auto _ : state) {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(db.get(),
                               "SELECT \"机器号\", \"金额2\", \"日期\", \"管理员\", \"收费方式\", "
                               "\"实际收费\" FROM records ORDER BY rowid",
                               -1, &raw, nullptr) != SQLITE_OK) {
            state.SkipWithError("prepare failed");
            return;
        }
        const Statement select(raw);
        int rows = 0;
        std::size_t bytes = 0;
        double money = 0;
        int rc;
        while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
            ++rows;
            for (int column : {0, 2, 3, 4}) {
                benchmark::DoNotOptimize(sqlite3_column_text(raw, column));
                bytes += static_cast<std::size_t>(sqlite3_column_bytes(raw, column));
            }
            money += sqlite3_column_double(raw, 1) + sqlite3_column_double(raw, 5);
        }
        if (rc != SQLITE_DONE || rows != RecordCount) {
            state.SkipWithError("the ledger was not read whole");
            return;
        }
        benchmark::DoNotOptimize(bytes);
        benchmark::DoNotOptimize(money);
    }
    state.SetItemsProcessed(state.iterations() * RecordCount);
}
BENCHMARK(BM_ReadLedger100k_Bare)->Unit(benchmark::kMillisecond);

// Each round collects a fresh copy of the ledger into a fresh history, both opened
// beforehand as the program has them.
void BM_CollectLedger100k(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.edb"));
    const QString path = dir.filePath(Ledger::fileName());
    const QString history = dir.filePath(History::fileName());
    if (!makeLedger(source)) {
        state.SkipWithError("cannot set up the ledger");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        {
            RecordStores stores;
            QFile::remove(path);
            QFile::remove(history);
            if (!QFile::copy(source, path) || !stores.openLedger(path, passPhrase()) ||
                !stores.openHistory(history, passPhrase())) {
                state.SkipWithError("cannot open the copy");
                return;
            }
            state.ResumeTiming();
            Shift shift;
            if (stores.collect(QStringLiteral("小王"), QDateTime(QDate(2024, 3, 7), QTime(23, 59)),
                               &shift) != Collection::Collected ||
                shift.recordCount != RecordCount) {
                state.SkipWithError("the collection failed");
                return;
            }
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CollectLedger100k)->Unit(benchmark::kMillisecond);

// The floor: the same records copied into the same empty history and deleted from the
// ledger, attached on one connection, in one transaction.
void BM_CollectLedger100k_Bare(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.edb"));
    const QString empty = dir.filePath(QStringLiteral("empty-history.edb"));
    const QString path = dir.filePath(Ledger::fileName());
    const QString history = dir.filePath(History::fileName());
    RecordStores maker;
    if (!makeLedger(source) || !maker.openHistory(empty, passPhrase())) {
        state.SkipWithError("cannot set up the ledger");
        return;
    }
    maker.closeAll();
    const QByteArray attach = "ATTACH DATABASE '" + QFile::encodeName(history) +
                              "' AS history KEY '" + passPhrase() + "'";
    const QByteArray fields =
        "\"日期\", \"机器号\", \"金额2\", \"管理员\", \"收费方式\", \"实际收费\"";
    const QByteArray collect = "BEGIN; INSERT INTO history.records(" + fields +
                               ", \"班次\", \"金额万分数\", \"实收万分数\") SELECT " + fields +
                               ", 1, \"金额2\" * 10000, \"实际收费\" * 10000 FROM main.records "
                               "ORDER BY rowid; DELETE FROM main.records; COMMIT;";
    for (auto _ : state) {
        state.PauseTiming();
        {
            QFile::remove(path);
            QFile::remove(history);
            const Handle db =
                QFile::copy(source, path) && QFile::copy(empty, history) ? openBare(path) : nullptr;
            if (!db ||
                sqlite3_exec(db.get(), attach.constData(), nullptr, nullptr, nullptr) !=
                    SQLITE_OK ||
                sqlite3_exec(db.get(),
                             "PRAGMA history.journal_mode=DELETE; "
                             "PRAGMA history.synchronous=EXTRA; "
                             "SELECT count(*) FROM history.sqlite_master;",
                             nullptr, nullptr, nullptr) != SQLITE_OK) {
                state.SkipWithError("cannot open the copy");
                return;
            }
            state.ResumeTiming();
            if (sqlite3_exec(db.get(), collect.constData(), nullptr, nullptr, nullptr) !=
                SQLITE_OK) {
                state.SkipWithError(sqlite3_errmsg(db.get()));
                return;
            }
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CollectLedger100k_Bare)->Unit(benchmark::kMillisecond);

} // namespace
