// The history of three busy years: a million archived check-outs in 1,100 shifts and two
// million log entries, with a day's check-outs still in the ledger. Each figure is held
// against a floor measured in the same run, round by round in turn with it:
//  - the history window as it opens (the shifts of the last 30 days): within 0.5 s and
//    2 × the bare SELECT of the same rows;
//  - each tab's report over the three years: within 2 × the bare GROUP BY (the bare SELECT
//    for the log) on the same file;
//  - a collection of 10,000 check-outs: within 2 × the bare INSERT … SELECT and DELETE in
//    one transaction;
//  - opening the stores as the start does: with the big history within 1.2 × with an empty
//    one.
// The time of a benchmark is ours; the counters give the floor and the ratio, the label
// whether the goals are met. A report of date-times (the shifts, the log) makes each one in
// local time; the time zone is read once, as the program's start has it read.

#include "AgainstFloor.h"
#include "BareSqlite.h"
#include "platform/LocalTimeZone.h"
#include "storage/DatabaseSchemas.h"
#include "storage/RecordStores.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <sqlite3.h>
#include <vector>

using namespace quorvel;

namespace {

using bench::AgainstFloor;
using bench::Clock;
using bench::Handle;
using bench::Statement;

constexpr qint64 RecordCount = 1'000'000;
constexpr qint64 ShiftCount = 1'100;
constexpr qint64 EntryCount = 2'000'000;
constexpr qint64 LedgerCount = 900; // today's check-outs, not collected yet
constexpr qint64 CollectedCount = 10'000;
constexpr qint64 Days = 3 * 365;
constexpr qint64 Span = Days * 86'400; // seconds
// Two rounds of PBKDF2 for every file: the key derivation costs the same whatever a file
// holds, and at SQLCipher's own count it would hide what opening the history costs.
constexpr int KeyIterations = 2;

const QDate FirstDay(2023, 1, 1);
// The day after the last shift, whose check-outs are in the ledger.
const QDate Today = FirstDay.addDays(Days);

QByteArray passPhrase()
{
    return QByteArrayLiteral("Bench-phrase#1");
}

bool run(sqlite3* db, const QByteArray& sql)
{
    if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    std::fprintf(stderr, "%s\n  in: %.200s\n", sqlite3_errmsg(db), sql.constData());
    return false;
}

// A bare connection to a file of the program, keyed as the stores key it; the other files
// attached under the program's aliases.
Handle openBare(const QString& path, const QList<std::pair<QString, QString>>& attached = {})
{
    sqlite3* raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    Handle db(raw);
    const QByteArray key = passPhrase();
    if (sqlite3_key(db.get(), key.constData(), static_cast<int>(key.size())) != SQLITE_OK ||
        !run(db.get(),
             "PRAGMA kdf_iter = " + QByteArray::number(KeyIterations) +
                 "; PRAGMA cipher_default_kdf_iter = " + QByteArray::number(KeyIterations) +
                 "; PRAGMA journal_mode=DELETE; PRAGMA synchronous=EXTRA; "
                 "SELECT count(*) FROM sqlite_master;"))
        return nullptr;
    for (const auto& [file, alias] : attached) {
        if (!run(db.get(), "ATTACH DATABASE '" + QFile::encodeName(file) + "' AS " +
                               alias.toUtf8() + " KEY '" + key + "'; PRAGMA " + alias.toUtf8() +
                               ".journal_mode=DELETE; PRAGMA " + alias.toUtf8() +
                               ".synchronous=EXTRA;"))
            return nullptr;
    }
    return db;
}

// Appends `count` check-outs of the day to the ledger, a minute apart from 00:00.
bool fillLedger(sqlite3* db, const QByteArray& schema, qint64 count, QDate day)
{
    return run(db, "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                       QByteArray::number(count - 1) + ") INSERT INTO " + schema +
                       ".records(\"日期\", \"机器号\", \"金额2\", \"管理员\", \"收费方式\", "
                       "\"实际收费\") SELECT datetime('" +
                       day.toString(u"yyyy-MM-dd").toUtf8() +
                       "', '+' || (i * 60 % 86400) || ' seconds'), "
                       "printf('%02d号', 1 + i % 60), (1 + i % 40) / 2.0, '小王', '按金额', "
                       "(1 + i % 40) / 2.0 FROM n");
}

// The log's entries as History chains them: each hash covers the one before it, the
// entry's number and its texts, each after a unit separator.
QByteArray chainHash(const QByteArray& previous, const QByteArray& bytes)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(previous);
    hash.addData(bytes);
    return hash.result();
}

const QList<QByteArray>& operators()
{
    static const QList<QByteArray> names{"超级管理员", "小王", "老板", "阿芳"};
    return names;
}

// Three years of archived check-outs: one every 95 s or so on 60 machines, prices in half
// yuan, one in five charged a round sum; the shift's operator took them.
bool fillRecords(sqlite3* db)
{
    return run(db, "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                       QByteArray::number(RecordCount - 1) +
                       "), r AS (SELECT i, (1 + i * 7 % 40) / 2.0 AS a, CASE WHEN i % 5 = 0 THEN "
                       "(1 + i * 7 % 40) / 2 ELSE (1 + i * 7 % 40) / 2.0 END AS c, 1 + i * " +
                       QByteArray::number(ShiftCount) + " / " + QByteArray::number(RecordCount) +
                       " AS s FROM n) INSERT INTO records(\"日期\", \"机器号\", \"金额2\", "
                       "\"管理员\", \"收费方式\", \"实际收费\", \"班次\", \"金额万分数\", "
                       "\"实收万分数\") SELECT datetime('" +
                       FirstDay.toString(u"yyyy-MM-dd").toUtf8() + "', '+' || (i * " +
                       QByteArray::number(Span) + " / " + QByteArray::number(RecordCount) +
                       ") || ' seconds'), printf('%02d号', 1 + i * 37 % 60), a, CASE (s - 1) % 4 "
                       "WHEN 0 THEN '" +
                       operators()[0] + "' WHEN 1 THEN '" + operators()[1] + "' WHEN 2 THEN '" +
                       operators()[2] + "' ELSE '" + operators()[3] +
                       "' END, CASE WHEN i % 5 = 0 THEN '按实收' ELSE '按金额' END, c, s, "
                       "a * 10000, c * 10000 FROM r");
}

// Two million entries, a chain as History writes it; the collection ending shift n is
// entry n × EntryCount / ShiftCount.
bool fillLog(sqlite3* db)
{
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db,
                           "INSERT INTO log(number, time, operator, action, machine, details, "
                           "previous, hash) VALUES(?, ?, ?, ?, ?, ?, ?, ?)",
                           -1, &raw, nullptr) != SQLITE_OK)
        return false;
    const Statement insert(raw);
    std::vector<QByteArray> days;
    for (qint64 day = 0; day < Days; ++day)
        days.push_back(FirstDay.addDays(day).toString(u"yyyy-MM-dd").toUtf8());
    const QList<QByteArray> actions{"上机", "下机", "续费", "换机", "开通"};
    QByteArray previous(32, '\0');
    qint64 nextCollection = 1;
    char time[24];
    for (qint64 number = 1; number <= EntryCount; ++number) {
        const qint64 second = (number - 1) * Span / EntryCount;
        const int ofDay = static_cast<int>(second % 86'400);
        std::snprintf(time, sizeof time, "%s %02d:%02d:%02d",
                      days[static_cast<std::size_t>(second / 86'400)].constData(), ofDay / 3600,
                      ofDay / 60 % 60, ofDay % 60);
        const qint64 shift = 1 + (number - 1) * ShiftCount / EntryCount;
        const bool collection = number == nextCollection * EntryCount / ShiftCount;
        const QByteArray& name = operators()[(shift - 1) % 4];
        QByteArray action = actions[number % 5];
        QByteArray machine = QByteArray::number(1 + number % 60).rightJustified(2, '0') + "号";
        QByteArray details = "金额" + QByteArray::number(1 + number % 40) + ".5";
        if (collection) {
            action = "收帐";
            machine.clear();
            details = "第" + QByteArray::number(shift) + "班，909笔，总额9462.5，实收9079";
        }
        if (collection)
            ++nextCollection;
        const QByteArray bytes = QByteArray::number(number) + '\x1f' + time + '\x1f' + name +
                                 '\x1f' + action + '\x1f' + machine + '\x1f' + details;
        const QByteArray hash = chainHash(previous, bytes);
        sqlite3_bind_int64(raw, 1, number);
        sqlite3_bind_text(raw, 2, time, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(raw, 3, name.constData(), static_cast<int>(name.size()), SQLITE_STATIC);
        sqlite3_bind_text(raw, 4, action.constData(), static_cast<int>(action.size()),
                          SQLITE_STATIC);
        sqlite3_bind_text(raw, 5, machine.constData(), static_cast<int>(machine.size()),
                          SQLITE_STATIC);
        sqlite3_bind_text(raw, 6, details.constData(), static_cast<int>(details.size()),
                          SQLITE_STATIC);
        sqlite3_bind_blob(raw, 7, previous.constData(), 32, SQLITE_STATIC);
        sqlite3_bind_blob(raw, 8, hash.constData(), 32, SQLITE_STATIC);
        if (sqlite3_step(raw) != SQLITE_DONE)
            return false;
        sqlite3_reset(raw);
        previous = hash;
    }
    return true;
}

// One shift per collection, from its records, keeping its collection's entry; each starts
// where the one before ended.
bool fillShifts(sqlite3* db)
{
    return run(db, "INSERT INTO shifts(number, start, end, operator, records, total, actual, "
                   "last_entry) SELECT s, min(\"日期\"), max(\"日期\"), min(\"管理员\"), "
                   "count(*), printf('%.1f', total(\"金额万分数\") / 10000), "
                   "printf('%.1f', total(\"实收万分数\") / 10000), s * " +
                       QByteArray::number(EntryCount) + " / " + QByteArray::number(ShiftCount) +
                       " FROM (SELECT *, CAST(\"班次\" AS INTEGER) AS s FROM records) GROUP BY s; "
                       "UPDATE shifts SET last_hash = (SELECT hash FROM log "
                       "WHERE log.number = shifts.last_entry); "
                       "UPDATE shifts SET start = (SELECT p.end FROM shifts p "
                       "WHERE p.number = shifts.number - 1) WHERE number > 1");
}

// A program directory with the three files: the timing file, a ledger and a history.
class Cafe
{
public:
    [[nodiscard]] bool isValid() const { return dir_.isValid(); }
    [[nodiscard]] QString path(const QString& name) const { return dir_.filePath(name); }
    [[nodiscard]] QString timing() const { return path(TimingTable::fileName()); }
    [[nodiscard]] QString ledger() const { return path(Ledger::fileName()); }
    [[nodiscard]] QString history() const { return path(History::fileName()); }

    // The files made as the program makes them, empty.
    [[nodiscard]] bool create() const
    {
        RecordStores stores(KeyIterations);
        return stores.createTiming(timing(), passPhrase()) &&
               stores.createLedger(ledger(), passPhrase()) && open(stores);
    }

    // The files copied from another café.
    [[nodiscard]] bool copy(const Cafe& from) const
    {
        for (const QString& name :
             {TimingTable::fileName(), Ledger::fileName(), History::fileName()}) {
            if (!QFile::copy(from.path(name), path(name)))
                return false;
        }
        return true;
    }

    // As the start opens them: the ledger and the history inside the timing file's
    // connection.
    [[nodiscard]] bool open(RecordStores& stores) const
    {
        return stores.openTiming(timing(), passPhrase()) &&
               stores.openLedger(ledger(), passPhrase()) &&
               stores.openHistory(history(), passPhrase());
    }

private:
    QTemporaryDir dir_;
};

std::unique_ptr<Cafe> makeBusyCafe()
{
    ReadLocalTimeZoneOnce();
    auto cafe = std::make_unique<Cafe>();
    if (!cafe->isValid() || !cafe->create())
        return nullptr;
    const Handle db = openBare(cafe->history(), {{cafe->ledger(), QStringLiteral("zb")}});
    const bool filled = db && run(db.get(), "PRAGMA synchronous=OFF; BEGIN") &&
                        fillRecords(db.get()) && fillLog(db.get()) && fillShifts(db.get()) &&
                        fillLedger(db.get(), "zb", LedgerCount, Today) && run(db.get(), "COMMIT");
    return filled ? std::move(cafe) : nullptr;
}

// Built once and shared by every benchmark of the run: it takes tens of seconds, and the
// reports only read it.
const Cafe* busyCafe()
{
    static const std::unique_ptr<Cafe> cafe = makeBusyCafe();
    return cafe.get();
}

// Steps through a bare query's rows, touching each column as a caller that keeps them
// would; false when it fails or gives no row.
bool stepThrough(sqlite3* db, const QByteArray& sql, const QList<QByteArray>& texts = {})
{
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), static_cast<int>(sql.size()), &raw, nullptr) !=
        SQLITE_OK)
        return false;
    const Statement query(raw);
    for (int i = 0; i < texts.size(); ++i)
        sqlite3_bind_text(raw, i + 1, texts[i].constData(), static_cast<int>(texts[i].size()),
                          SQLITE_STATIC);
    qint64 rows = 0;
    std::size_t bytes = 0;
    const int columns = sqlite3_column_count(raw);
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        ++rows;
        for (int column = 0; column < columns; ++column) {
            if (sqlite3_column_type(raw, column) == SQLITE_TEXT) {
                benchmark::DoNotOptimize(sqlite3_column_text(raw, column));
                bytes += static_cast<std::size_t>(sqlite3_column_bytes(raw, column));
            } else {
                benchmark::DoNotOptimize(sqlite3_column_double(raw, column));
            }
        }
    }
    benchmark::DoNotOptimize(bytes);
    return rc == SQLITE_DONE && rows > 0;
}

QList<QByteArray> boundsOf(QDate from, QDate to)
{
    return {from.toString(u"yyyy-MM-dd").toUtf8(), to.addDays(1).toString(u"yyyy-MM-dd").toUtf8()};
}

// The bare query of the shifts the window lists.
QByteArray bareShifts()
{
    return "SELECT number, start, end, operator, records, total, actual FROM shifts "
           "WHERE end >= ?1 AND end < ?2 ORDER BY number";
}

// The bare sums of the archive's records of the period by `key`.
QByteArray bareTakings(const QByteArray& key)
{
    return "SELECT " + key +
           ", count(*), total(\"金额万分数\"), total(\"实收万分数\") FROM records "
           "WHERE \"日期\" >= ?1 AND \"日期\" < ?2 GROUP BY 1";
}

// The stores open on the busy café and a bare connection to its history, or an error.
struct Opened
{
    RecordStores stores{KeyIterations};
    Handle bare;
};

std::unique_ptr<Opened> openBusyCafe(benchmark::State& state)
{
    const Cafe* cafe = busyCafe();
    auto opened = std::make_unique<Opened>();
    if (!cafe || !cafe->open(opened->stores) || !(opened->bare = openBare(cafe->history()))) {
        state.SkipWithError("cannot set up the history");
        return nullptr;
    }
    return opened;
}

void BM_HistoryWindowOpening(benchmark::State& state)
{
    const std::unique_ptr<Opened> opened = openBusyCafe(state);
    if (!opened)
        return;
    const QDate from = Today.addDays(-29);
    AgainstFloor measured(state, 2, 0.5);
    for (auto _ : state) {
        if (!measured.round(
                [&] {
                    const auto shifts = opened->stores.history().reports().shifts(from, Today);
                    benchmark::DoNotOptimize(shifts);
                    return shifts && shifts->size() >= 25;
                },
                [&] {
                    return stepThrough(opened->bare.get(), bareShifts(), boundsOf(from, Today));
                }))
            return;
    }
}
BENCHMARK(BM_HistoryWindowOpening)->UseManualTime()->Unit(benchmark::kMillisecond);

enum class Tab { Shifts, Days, Weeks, Months, Machines, Operators, Entries, ChainCheck };

// The report ours makes for the tab over the three years; false when it cannot be read.
bool ourReport(const History& history, Tab tab)
{
    const auto done = [](const auto& report) {
        if (!report || report->isEmpty())
            return false;
        benchmark::DoNotOptimize(report->size());
        return true;
    };
    switch (tab) {
    case Tab::Shifts:
        return done(history.reports().shifts(FirstDay, Today));
    case Tab::Days:
        return done(history.reports().takings(FirstDay, Today, TakingsGrouping::Day));
    case Tab::Weeks:
        return done(history.reports().takings(FirstDay, Today, TakingsGrouping::Week));
    case Tab::Months:
        return done(history.reports().takings(FirstDay, Today, TakingsGrouping::Month));
    case Tab::Machines:
        return done(history.reports().takingsByMachine(FirstDay, Today));
    case Tab::Operators:
        return done(history.reports().takingsByOperator(FirstDay, Today));
    case Tab::Entries:
        return done(history.reports().entries(FirstDay, Today));
    case Tab::ChainCheck:
        return history.auditLog().checkChain().intact;
    }
    return false;
}

// The floor of a chain check: every entry read in order and hashed with the one before.
bool bareChainCheck(sqlite3* db)
{
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT number, time, operator, action, machine, details, previous, "
                           "hash FROM log ORDER BY number",
                           -1, &raw, nullptr) != SQLITE_OK)
        return false;
    const Statement query(raw);
    QByteArray previous(32, '\0');
    QByteArray bytes;
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        bytes = QByteArray::number(sqlite3_column_int64(raw, 0));
        for (int column = 1; column <= 5; ++column) {
            bytes += '\x1f';
            bytes.append(reinterpret_cast<const char*>(sqlite3_column_text(raw, column)),
                         sqlite3_column_bytes(raw, column));
        }
        const QByteArray hash = chainHash(previous, bytes);
        if (sqlite3_column_bytes(raw, 7) != 32 ||
            std::memcmp(sqlite3_column_blob(raw, 7), hash.constData(), 32) != 0)
            return false;
        previous = hash;
    }
    return rc == SQLITE_DONE && stepThrough(db, "SELECT last_entry, last_hash FROM shifts");
}

bool floorReport(sqlite3* db, Tab tab)
{
    const QList<QByteArray> bounds = boundsOf(FirstDay, Today);
    switch (tab) {
    case Tab::Shifts:
        return stepThrough(db, bareShifts(), bounds);
    case Tab::Days:
        return stepThrough(db, bareTakings("substr(\"日期\", 1, 10)"), bounds);
    case Tab::Weeks:
        return stepThrough(db, bareTakings("date(\"日期\", 'weekday 0', '-6 days')"), bounds);
    case Tab::Months:
        return stepThrough(db, bareTakings("substr(\"日期\", 1, 7)"), bounds);
    case Tab::Machines:
        return stepThrough(db, bareTakings("\"机器号\""), bounds);
    case Tab::Operators:
        return stepThrough(db, bareTakings("\"管理员\""), bounds);
    case Tab::Entries:
        return stepThrough(db,
                           "SELECT number, time, operator, action, machine, details FROM log "
                           "WHERE time >= ?1 AND time < ?2 ORDER BY number DESC",
                           bounds);
    case Tab::ChainCheck:
        return bareChainCheck(db);
    }
    return false;
}

void BM_HistoryReport3Years(benchmark::State& state, Tab tab)
{
    const std::unique_ptr<Opened> opened = openBusyCafe(state);
    if (!opened)
        return;
    AgainstFloor measured(state, 2);
    for (auto _ : state) {
        if (!measured.round([&] { return ourReport(opened->stores.history(), tab); },
                            [&] { return floorReport(opened->bare.get(), tab); }))
            return;
    }
}
// A report over the years takes a second or more a round: three rounds, not one.
BENCHMARK_CAPTURE(BM_HistoryReport3Years, shifts, Tab::Shifts)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HistoryReport3Years, days, Tab::Days)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HistoryReport3Years, weeks, Tab::Weeks)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HistoryReport3Years, months, Tab::Months)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HistoryReport3Years, machines, Tab::Machines)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HistoryReport3Years, operators, Tab::Operators)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HistoryReport3Years, entries, Tab::Entries)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HistoryReport3Years, chain_check, Tab::ChainCheck)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// Each round ten thousand check-outs are collected into the big history, by the stores as
// the program does and by the bare statements, in turn on the same copy of the files.
void BM_Collection10k(benchmark::State& state)
{
    const Cafe* busy = busyCafe();
    Cafe cafe;
    if (!busy || !cafe.isValid() || !cafe.copy(*busy)) {
        state.SkipWithError("cannot set up the history");
        return;
    }
    // Opened before each collection as at a start, and closed after it: the ledger is
    // filled in between by a bare connection.
    const auto filled = [&cafe](QDate day) {
        const Handle db = openBare(cafe.ledger());
        return db && run(db.get(), "DELETE FROM records") &&
               fillLedger(db.get(), "main", CollectedCount, day);
    };
    const QByteArray fields =
        "\"日期\", \"机器号\", \"金额2\", \"管理员\", \"收费方式\", \"实际收费\"";
    AgainstFloor measured(state, 2);
    QDate day = Today;
    for (auto _ : state) {
        day = day.addDays(1);
        if (!filled(day)) {
            state.SkipWithError("cannot fill the ledger");
            return;
        }
        double ours = 0;
        {
            RecordStores stores(KeyIterations);
            if (!cafe.open(stores)) {
                state.SkipWithError("cannot open the stores");
                return;
            }
            const Clock::time_point start = Clock::now();
            Shift shift;
            if (stores.collect(QStringLiteral("小王"), QDateTime(day, QTime(23, 59)), &shift) !=
                    Collection::Collected ||
                shift.recordCount != CollectedCount) {
                state.SkipWithError("the collection failed");
                return;
            }
            ours = std::chrono::duration<double>(Clock::now() - start).count();
        }
        if (!filled(day)) {
            state.SkipWithError("cannot fill the ledger");
            return;
        }
        double floor = 0;
        {
            const Handle db =
                openBare(cafe.timing(), {{cafe.ledger(), QStringLiteral("zb")},
                                         {cafe.history(), QStringLiteral("history")}});
            const Clock::time_point start = Clock::now();
            if (!db ||
                !run(db.get(), "BEGIN; INSERT INTO history.records(" + fields +
                                   ", \"班次\", \"金额万分数\", \"实收万分数\") SELECT " + fields +
                                   ", 0, \"金额2\" * 10000, \"实际收费\" * 10000 FROM "
                                   "zb.records ORDER BY rowid; DELETE FROM zb.records; "
                                   "COMMIT")) {
                state.SkipWithError("the bare collection failed");
                return;
            }
            floor = std::chrono::duration<double>(Clock::now() - start).count();
        }
        measured.add(ours, floor);
    }
}
BENCHMARK(BM_Collection10k)->UseManualTime()->Unit(benchmark::kMillisecond);

// Opening the three files as the start does, with the big history against an empty one:
// the start reads nothing of the history.
void BM_OpenStores_BigHistory(benchmark::State& state)
{
    const Cafe* busy = busyCafe();
    Cafe empty;
    if (!busy || !empty.isValid() || !empty.create()) {
        state.SkipWithError("cannot set up the files");
        return;
    }
    AgainstFloor measured(state, 1.2);
    const auto opens = [](const Cafe& cafe) {
        RecordStores stores(KeyIterations);
        return cafe.open(stores) && stores.history().isWritable();
    };
    for (auto _ : state) {
        if (!measured.round([&] { return opens(*busy); }, [&] { return opens(empty); }))
            return;
    }
}
BENCHMARK(BM_OpenStores_BigHistory)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
