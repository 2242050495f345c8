// Saving the machine table: 99 records × 9 text fields rewritten in one transaction,
// through the timing table and as bare SQLCipher calls doing the same writes (one
// statement per record) on the same kind of file. The store should stay within 1.1 × the
// bare figure.

#include "BareSqlite.h"
#include "storage/DatabaseSchemas.h"
#include "storage/RecordStores.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <sqlite3.h>
#include <vector>

using namespace quorvel;

namespace {

// Record count for both benchmarks: rows rewritten per save and the factor in each items-processed
// figure.
constexpr int MachineCount = 99;

// Both benchmarks key the file with this phrase, so the bare connection can read what
// makeTimingDatabase wrote.
QByteArray passPhrase()
{
    return QByteArrayLiteral("Bench-phrase#1");
}

// A protected timing database with 99 empty machines, closed again.
bool makeTimingDatabase(const QString& path)
{
    // Short-circuits: opens only after creation succeeds, then saves 99 default-constructed
    // machines; this local store goes out of scope on return, before the benchmark opens the file
    // itself.
    RecordStores stores;
    return stores.createTiming(path, passPhrase()) && stores.openTiming(path, passPhrase()) &&
           stores.timing().save(QList<StoredMachine>(MachineCount));
}

// A row of the machine table as the save writes it, changing with each round so that
// every save really changes the pages.
QList<QString> machineRow(int machine, int round)
{
    // The machine number is padded to two digits, so machine 7 gives "07号"; round 1234 gives
    // "34:05" and "1234" % 1000 = "234".
    return {QString::number(machine).rightJustified(2, u'0') + u'号',
            QStringLiteral("计时"),
            QStringLiteral("12:30"),
            QString::number(round % 100) + QStringLiteral(":05"),
            QString::number(round % 1000),
            QString(),
            QString(),
            QStringLiteral("20240305"),
            QStringLiteral("靠窗")};
}

// 99 stored machines, changing with each round.
QList<StoredMachine> machinesOf(int round)
{
    QList<StoredMachine> machines;
    for (int machine = 1; machine <= MachineCount; ++machine) {
        const QList<QString> row = machineRow(machine, round);
        // The nine texts are passed in the order machineRow returns them.
        machines.append({row[0], row[1], row[2], row[3], row[4], row[5], row[6], row[7], row[8]});
    }
    return machines;
}

void BM_SaveTable99_Store(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(TimingTable::fileName());
    // A second store opens the file that makeTimingDatabase's store has already released.
    RecordStores stores;
    if (!makeTimingDatabase(path) || !stores.openTiming(path, passPhrase())) {
        state.SkipWithError("cannot set up the database");
        return;
    }
    int round = 0;
    for (auto _ : state) {
        // Building the rows is left out of the timing, so only the save is measured.
        state.PauseTiming();
        const QList<StoredMachine> machines = machinesOf(round++);
        state.ResumeTiming();
        if (!stores.timing().save(machines)) {
            state.SkipWithError("save failed");
            return;
        }
    }
    // Counts cells, not records: 99 × 9 per iteration.
    state.SetItemsProcessed(state.iterations() * MachineCount * 9);
}
BENCHMARK(BM_SaveTable99_Store)->Unit(benchmark::kMillisecond);

using bench::Handle;
using bench::Statement;

void BM_SaveTable99_Bare(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(TimingDatabaseFileName());
    if (!makeTimingDatabase(path)) {
        state.SkipWithError("cannot set up the database");
        return;
    }
    sqlite3* raw = nullptr;
    // Opened without SQLITE_OPEN_CREATE, so the file must already exist from makeTimingDatabase.
    sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    const Handle db(raw);
    const QByteArray key = passPhrase();
    const QList<FieldDefinition>& schema = TimingDatabaseSchema();
    // Builds one UPDATE over every schema column; with columns a and b it reads UPDATE records SET
    // "a"=?, "b"=? WHERE rowid=?, so the rowid is parameter schema.size() + 1.
    QByteArray sql = "UPDATE records SET ";
    for (qsizetype column = 0; column < schema.size(); ++column)
        sql += (column ? ", \"" : "\"") + schema[column].name.toUtf8() + "\"=?";
    sql += " WHERE rowid=?";
    sqlite3_stmt* statement = nullptr;
    const bool ready =
        sqlite3_key(db.get(), key.constData(), static_cast<int>(key.size())) == SQLITE_OK &&
        sqlite3_exec(db.get(), "PRAGMA journal_mode=DELETE; PRAGMA synchronous=EXTRA;", nullptr,
                     nullptr, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db.get(), sql.constData(), -1, &statement, nullptr) == SQLITE_OK;
    // Wrapped before the check, so the statement is released on the early return too.
    const Statement update(statement);
    if (!ready) {
        state.SkipWithError("cannot open the database");
        return;
    }

    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::vector<QByteArray>> rows;
        for (int machine = 1; machine <= MachineCount; ++machine) {
            std::vector<QByteArray> row;
            for (const QString& cell : machineRow(machine, round))
                row.push_back(cell.toUtf8());
            rows.push_back(std::move(row));
        }
        ++round;
        state.ResumeTiming();

        // All 99 updates run in one transaction, as the store's save writes them.
        bool ok = sqlite3_exec(db.get(), "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
        for (int record = 0; ok && record < MachineCount; ++record) {
            const std::vector<QByteArray>& row = rows[static_cast<std::size_t>(record)];
            // SQLITE_STATIC keeps pointers into rows, which stays alive until the iteration's
            // COMMIT.
            for (std::size_t column = 0; ok && column < row.size(); ++column)
                ok = sqlite3_bind_text(
                         update.get(), static_cast<int>(column) + 1, row[column].constData(),
                         static_cast<int>(row[column].size()), SQLITE_STATIC) == SQLITE_OK;
            // The rowid goes after the nine cells, at index 10; record 0 updates rowid 1, record
            // 98 rowid 99.
            ok = ok &&
                 sqlite3_bind_int64(update.get(), static_cast<int>(row.size()) + 1, record + 1) ==
                     SQLITE_OK &&
                 sqlite3_step(update.get()) == SQLITE_DONE;
            // Reset after every step, failed or not, so the statement can run again; the bindings
            // stay until overwritten.
            sqlite3_reset(update.get());
        }
        ok = ok && sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        if (!ok) {
            state.SkipWithError(sqlite3_errmsg(db.get()));
            return;
        }
    }
    // Uses the schema's column count where the store benchmark uses 9, so both figures match only
    // while the schema has nine columns.
    state.SetItemsProcessed(state.iterations() * MachineCount * static_cast<int>(schema.size()));
}
BENCHMARK(BM_SaveTable99_Bare)->Unit(benchmark::kMillisecond);

} // namespace
