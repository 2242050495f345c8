// Saving the machine table: 99 records × 9 text fields rewritten in one transaction,
// through the record database facility and as bare SQLCipher calls on the same kind of
// file. The facility should stay within 1.5 × the bare figure.

#include "BareSqlite.h"
#include "storage/DatabaseSchemas.h"
#include "storage/RecordDatabases.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <sqlite3.h>
#include <vector>

using namespace quorvel;

namespace {

constexpr int MachineCount = 99;

QByteArray passPhrase()
{
    return QByteArrayLiteral("Bench-phrase#1");
}

// A protected timing database with 99 blank records, closed again.
bool makeTimingDatabase(const QString& path)
{
    RecordDatabases databases;
    if (!databases.CreateDatabase(path, TimingDatabaseSchema()) ||
        !databases.OpenDatabase(path, TimingDatabaseAlias(), std::nullopt) ||
        !databases.SetDatabasePassPhrase(passPhrase()))
        return false;
    RecordDatabases::Batch batch = databases.startBatch();
    for (int i = 0; i < MachineCount; ++i) {
        if (!databases.AppendBlankRecord())
            return false;
    }
    return batch.commit();
}

// A row of the machine table as the save writes it, changing with each round so that
// every save really changes the pages.
QList<QString> machineRow(int machine, int round)
{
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

void BM_SaveTable99_Facility(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(TimingDatabaseFileName());
    RecordDatabases databases;
    if (!makeTimingDatabase(path) ||
        !databases.OpenDatabase(path, TimingDatabaseAlias(), passPhrase())) {
        state.SkipWithError("cannot set up the database");
        return;
    }
    const QList<FieldDefinition>& schema = TimingDatabaseSchema();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<QList<QString>> rows;
        for (int machine = 1; machine <= MachineCount; ++machine)
            rows.push_back(machineRow(machine, round));
        ++round;
        state.ResumeTiming();

        if (!databases.SelectDatabase(TimingDatabaseAlias())) {
            state.SkipWithError("select failed");
            return;
        }
        RecordDatabases::Batch batch = databases.startBatch();
        databases.GoFirstRecord();
        for (const QList<QString>& row : rows) {
            for (qsizetype column = 0; column < schema.size(); ++column) {
                if (!databases.WriteField(schema[column].name, row[column])) {
                    state.SkipWithError("write failed");
                    return;
                }
            }
            databases.SkipRecords();
        }
        if (!batch.commit()) {
            state.SkipWithError("commit failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * MachineCount * schema.size());
}
BENCHMARK(BM_SaveTable99_Facility)->Unit(benchmark::kMillisecond);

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
    sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    const Handle db(raw);
    const QByteArray key = passPhrase();
    const QList<FieldDefinition>& schema = TimingDatabaseSchema();
    std::vector<Statement> updates;
    bool ready =
        sqlite3_key(db.get(), key.constData(), static_cast<int>(key.size())) == SQLITE_OK &&
        sqlite3_exec(db.get(), "PRAGMA journal_mode=DELETE; PRAGMA synchronous=EXTRA;", nullptr,
                     nullptr, nullptr) == SQLITE_OK;
    for (const FieldDefinition& field : schema) {
        const QByteArray sql = "UPDATE records SET \"" + field.name.toUtf8() + "\"=? WHERE rowid=?";
        sqlite3_stmt* statement = nullptr;
        ready = ready &&
                sqlite3_prepare_v2(db.get(), sql.constData(), -1, &statement, nullptr) == SQLITE_OK;
        updates.emplace_back(statement);
    }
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

        bool ok = sqlite3_exec(db.get(), "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
        for (int record = 0; ok && record < MachineCount; ++record) {
            for (std::size_t column = 0; ok && column < updates.size(); ++column) {
                sqlite3_stmt* update = updates[column].get();
                const QByteArray& text = rows[static_cast<std::size_t>(record)][column];
                ok = sqlite3_bind_text(update, 1, text.constData(), static_cast<int>(text.size()),
                                       SQLITE_STATIC) == SQLITE_OK &&
                     sqlite3_bind_int64(update, 2, record + 1) == SQLITE_OK &&
                     sqlite3_step(update) == SQLITE_DONE;
                sqlite3_reset(update);
            }
        }
        ok = ok && sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        if (!ok) {
            state.SkipWithError(sqlite3_errmsg(db.get()));
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * MachineCount * static_cast<int>(schema.size()));
}
BENCHMARK(BM_SaveTable99_Bare)->Unit(benchmark::kMillisecond);

} // namespace
