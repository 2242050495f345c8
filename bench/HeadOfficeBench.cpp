// The head office of a chain under load, on a PostgreSQL 15 server this program starts for
// itself (the tests' PgServer, in a temporary folder). Each figure is held against a floor
// measured in the same run on the same server, round by round in turn with it:
//  - catch-up: fifty branches, each with 20,000 ledger records waiting in the outbox of its
//    own history file, send them at once, each through its HeadOfficeLink and its sender's
//    thread and connection, until every outbox is empty: within 2 × fifty concurrent COPYs
//    of the same million rows, one connection per branch, into the same emptied table;
//  - the owner's report "分店" by day over a month of a head office holding five million
//    records (fifty branches, a year): within 2 × the bare GROUP BY and 0.3 s.
// Every branch, and the owner, connects as the server's superuser over its Unix socket,
// without TLS: the figures are the program's and the server's, not the network's.
//
// A separate program from quorvel_bench: the links need an event loop, and so a main of
// their own.

#include "AgainstFloor.h"
#include "BareSqlite.h"
#include "PgServer.h"
#include "headoffice/BranchReport.h"
#include "headoffice/HeadOfficeLink.h"
#include "headoffice/HeadOfficeSchema.h"
#include "platform/LocalTimeZone.h"
#include "platform/PgConnection.h"
#include "storage/RecordStores.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <libpq-fe.h>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <thread>
#include <vector>

using namespace quorvel;

namespace {

using bench::AgainstFloor;
using bench::Clock;
using bench::Handle;

constexpr int BranchCount = 50;
constexpr int RecordsPerBranch = 20'000;
constexpr qint64 CatchUpRows = qint64{BranchCount} * RecordsPerBranch;
// Two rounds of PBKDF2 for the history files: opening them is not what is measured.
constexpr int KeyIterations = 2;
// Long enough for a loaded machine; a catch-up that takes longer has failed.
constexpr std::chrono::minutes CatchUpPatience(10);
constexpr std::chrono::seconds QueryPatience(60);

constexpr qint64 ReportRows = 5'000'000;
constexpr int ReportBranches = 50;
const QDate ReportYear(2023, 1, 1);
// The month the owner looks at, by day.
const QDate MonthFrom(2023, 6, 1);
const QDate MonthTo(2023, 6, 30);

QByteArray passPhrase()
{
    return QByteArrayLiteral("Bench-phrase#1");
}

// "第01分店" … : names as a chain gives them, eight bytes of GBK.
QString branchName(int index)
{
    return QStringLiteral("第%1分店").arg(index + 1, 2, 10, QChar(u'0'));
}

// ---- libpq, bare, for the floors and for making the head office's data ----

struct PqFinish
{
    void operator()(PGconn* connection) const { PQfinish(connection); }
};
using PqConnection = std::unique_ptr<PGconn, PqFinish>;

struct PqClear
{
    void operator()(PGresult* result) const { PQclear(result); }
};
using PqResult = std::unique_ptr<PGresult, PqClear>;

PqConnection connectBare(const QByteArray& conninfo)
{
    PqConnection connection(PQconnectdb(conninfo.constData()));
    if (PQstatus(connection.get()) == CONNECTION_OK)
        return connection;
    std::fprintf(stderr, "cannot connect: %s\n", PQerrorMessage(connection.get()));
    return nullptr;
}

// Runs the statements (the result of the last one is kept); false, told on stderr, when
// one fails.
bool runSql(PGconn* connection, const QByteArray& sql)
{
    const PqResult result(PQexec(connection, sql.constData()));
    const ExecStatusType status = PQresultStatus(result.get());
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return true;
    std::fprintf(stderr, "%s  in: %.300s\n", PQresultErrorMessage(result.get()), sql.constData());
    return false;
}

std::optional<qint64> countOf(PGconn* connection, const QByteArray& sql)
{
    const PqResult result(PQexec(connection, sql.constData()));
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK || PQntuples(result.get()) != 1) {
        std::fprintf(stderr, "%s  in: %.300s\n", PQresultErrorMessage(result.get()),
                     sql.constData());
        return std::nullopt;
    }
    return QByteArray(PQgetvalue(result.get(), 0, 0)).toLongLong();
}

// A database of the server with the program's tables, made as a counter makes them.
bool makeHeadOffice(test::PgServer& server, const QByteArray& name)
{
    if (!server.createDatabase(name)) {
        std::fprintf(stderr, "%s\n", qPrintable(server.lastError()));
        return false;
    }
    PgConnection connection;
    if (!connection.connect(server.superuserConnection(name), QueryPatience)) {
        std::fprintf(stderr, "%s\n", qPrintable(connection.error()));
        return false;
    }
    const QString why = HeadOfficeSchema::ensure(connection, QueryPatience);
    if (!why.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(why));
    return why.isEmpty();
}

// ---- SQLCipher, bare, for preparing the branches' history files ----

bool runSqlite(sqlite3* db, const QByteArray& sql)
{
    if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    std::fprintf(stderr, "%s\n  in: %.200s\n", sqlite3_errmsg(db), sql.constData());
    return false;
}

// A bare connection to a history file, keyed as the stores key it.
Handle openBareHistory(const QString& path)
{
    sqlite3* raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    Handle db(raw);
    const QByteArray key = passPhrase();
    if (sqlite3_key(db.get(), key.constData(), static_cast<int>(key.size())) != SQLITE_OK ||
        !runSqlite(db.get(), "PRAGMA kdf_iter = " + QByteArray::number(KeyIterations) +
                                 "; SELECT count(*) FROM sqlite_master;"))
        return nullptr;
    return db;
}

// COPY's text format: a backslash, tab or line end in a value is escaped.
void appendCopyValue(QByteArray& line, const char* value, int size)
{
    for (int i = 0; i < size; ++i) {
        switch (value[i]) {
        case '\\':
            line += "\\\\";
            break;
        case '\t':
            line += "\\t";
            break;
        case '\n':
            line += "\\n";
            break;
        case '\r':
            line += "\\r";
            break;
        default:
            line += value[i];
        }
    }
}

// ---- catch-up ----

const QList<QString>& operators()
{
    static const QList<QString> names{QStringLiteral("超级管理员"), QStringLiteral("小王"),
                                      QStringLiteral("老板"), QStringLiteral("阿芳")};
    return names;
}

// A history whose outbox holds the records of 20,000 check-outs, as a branch queues them
// when it starts sending: its ledger holds the records, and the history opened beside it
// gives each its fact in one catch-up. A check-out every 13 s on 60 machines, prices in
// half yuan, one in five charged a round sum.
bool queueCheckouts(const QString& path)
{
    const QString ledger = path + QStringLiteral(".ledger");
    RecordStores stores(KeyIterations);
    if (!stores.createLedger(ledger, passPhrase()) || !stores.openLedger(ledger, passPhrase()))
        return false;
    const QDateTime first(QDate(2024, 3, 1), QTime(8, 0));
    for (int i = 0; i < RecordsPerBranch; ++i) {
        const double price = (1 + i * 7 % 40) / 2.0;
        const bool round = i % 5 == 0;
        LedgerRecord record;
        record.date = first.addSecs(qint64{i} * 13);
        record.operatorName = operators()[i / 2000 % 4];
        record.machine = QStringLiteral("%1号").arg(1 + i * 37 % 60, 2, 10, QChar(u'0'));
        record.amount = StoredMoney::of(price);
        record.actualCharge = StoredMoney::of(round ? static_cast<int>(price) : price);
        record.chargeWay = round ? QStringLiteral("按实收") : QStringLiteral("按金额");
        if (!stores.ledger().append(record))
            return false;
    }
    if (!stores.openHistory(path, passPhrase()))
        return false;
    stores.history().outbox().setQueueing(true);
    return stores.history().outbox().pendingCount() == qint64{RecordsPerBranch};
}

// Fifty branches' history files with their outboxes full, the COPY text of the same rows,
// and a head office to send them to.
class CatchUp
{
public:
    static std::unique_ptr<CatchUp> make(test::PgServer& server)
    {
        auto catchUp = std::unique_ptr<CatchUp>(new CatchUp(server));
        return catchUp->prepare() ? std::move(catchUp) : nullptr;
    }

    // The bare COPYs: one connection per branch, each its branch's rows in one COPY, all at
    // once. Connecting is timed, as it is for ours.
    [[nodiscard]] bool floorRound(double& seconds)
    {
        if (!emptyTable())
            return false;
        std::atomic<int> failures = 0;
        const Clock::time_point start = Clock::now();
        {
            std::vector<std::jthread> copies;
            for (int branch = 0; branch < BranchCount; ++branch)
                copies.emplace_back([&, branch] {
                    if (!copyRows(copyText_[static_cast<std::size_t>(branch)]))
                        ++failures;
                });
        }
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        return failures == 0 && everyRowArrived();
    }

    // Ours: the fifty links started at once, until each says that everything is sent.
    [[nodiscard]] bool oursRound(double& seconds)
    {
        if (!emptyTable() || !refillOutboxes())
            return false;
        std::vector<std::unique_ptr<RecordStores>> stores;
        for (int branch = 0; branch < BranchCount; ++branch) {
            stores.push_back(std::make_unique<RecordStores>(KeyIterations));
            if (!stores.back()->openHistory(roundFile(branch), passPhrase()))
                return false;
        }
        QEventLoop loop;
        int synced = 0;
        QString failure;
        std::vector<std::unique_ptr<HeadOfficeLink>> links;
        for (int branch = 0; branch < BranchCount; ++branch) {
            const std::size_t at = static_cast<std::size_t>(branch);
            links.push_back(std::make_unique<HeadOfficeLink>(
                stores[at]->history().outbox(),
                HeadOfficeSettings{branchName(branch), QString::fromUtf8(conninfo_)}));
            QObject::connect(links.back().get(), &HeadOfficeLink::statusChanged, &loop,
                             [&](const HeadOfficeStatus& status) {
                                 if (status.state == HeadOfficeStatus::State::Unreachable)
                                     failure = status.reason;
                                 else if (status.state == HeadOfficeStatus::State::Synced)
                                     ++synced;
                                 if (!failure.isEmpty() || synced == BranchCount)
                                     loop.quit();
                             });
        }
        QTimer::singleShot(CatchUpPatience, &loop, [&] {
            failure = QStringLiteral("not caught up in time");
            loop.quit();
        });
        const Clock::time_point start = Clock::now();
        for (const std::unique_ptr<HeadOfficeLink>& link : links)
            link->start();
        if (synced < BranchCount && failure.isEmpty())
            loop.exec();
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        links.clear(); // ends the senders' threads
        if (!failure.isEmpty()) {
            std::fprintf(stderr, "catch-up: %s\n", qPrintable(failure));
            return false;
        }
        for (const std::unique_ptr<RecordStores>& store : stores) {
            if (store->history().outbox().pendingCount() != 0)
                return false;
        }
        return everyRowArrived();
    }

private:
    explicit CatchUp(test::PgServer& server)
        : conninfo_(server.superuserConnection("catchup")), server_(server)
    {}

    [[nodiscard]] QString preparedFile(int branch) const
    {
        return dir_.filePath(QStringLiteral("prepared/%1.edb").arg(branch));
    }
    [[nodiscard]] QString roundFile(int branch) const
    {
        return dir_.filePath(QStringLiteral("round/%1.edb").arg(branch));
    }

    [[nodiscard]] bool prepare()
    {
        const QString made = dir_.filePath(QStringLiteral("queued.edb"));
        if (!dir_.isValid() || !QDir(dir_.path()).mkpath(QStringLiteral("prepared")) ||
            !makeHeadOffice(server_, "catchup") || !queueCheckouts(made))
            return false;
        // Each branch its own facts: ids of its own, and its check-outs a few seconds apart
        // from the other branches'.
        for (int branch = 0; branch < BranchCount; ++branch) {
            if (!QFile::copy(made, preparedFile(branch)))
                return false;
            const Handle db = openBareHistory(preparedFile(branch));
            if (!db || !runSqlite(db.get(), "UPDATE outbox SET id = lower(hex(randomblob(16))), "
                                            "time = datetime(time, '+" +
                                                QByteArray::number(branch) + " seconds')"))
                return false;
            copyText_.push_back(copyTextOf(db.get(), branchName(branch).toUtf8()));
            if (copyText_.back().isEmpty())
                return false;
        }
        return true;
    }

    // The outbox's records as COPY's text lines, in the order they were queued.
    static QByteArray copyTextOf(sqlite3* db, const QByteArray& branch)
    {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(db,
                               "SELECT id, time, machine, amount, actual, operator, label "
                               "FROM outbox WHERE kind = 1 ORDER BY sequence",
                               -1, &raw, nullptr) != SQLITE_OK)
            return {};
        const bench::Statement query(raw);
        QByteArray text;
        int rows = 0;
        while (sqlite3_step(raw) == SQLITE_ROW) {
            text += branch;
            for (int column = 0; column < 7; ++column) {
                text += '\t';
                appendCopyValue(text,
                                reinterpret_cast<const char*>(sqlite3_column_text(raw, column)),
                                sqlite3_column_bytes(raw, column));
            }
            text += '\n';
            ++rows;
        }
        return rows == RecordsPerBranch ? text : QByteArray();
    }

    // The outboxes as full as before the first round: the prepared files copied again.
    [[nodiscard]] bool refillOutboxes() const
    {
        QDir round(dir_.filePath(QStringLiteral("round")));
        if (!round.removeRecursively() || !QDir(dir_.path()).mkpath(QStringLiteral("round")))
            return false;
        for (int branch = 0; branch < BranchCount; ++branch) {
            if (!QFile::copy(preparedFile(branch), roundFile(branch)))
                return false;
        }
        return true;
    }

    // Every round starts from an empty table with its indexes, nothing of the round before
    // waiting to be written out.
    [[nodiscard]] bool emptyTable() const
    {
        const PqConnection connection = connectBare(conninfo_);
        return connection &&
               runSql(connection.get(), "TRUNCATE quorvel.ledger_records; CHECKPOINT");
    }

    [[nodiscard]] bool everyRowArrived() const
    {
        const PqConnection connection = connectBare(conninfo_);
        const std::optional<qint64> rows =
            connection ? countOf(connection.get(), "SELECT count(*) FROM quorvel.ledger_records")
                       : std::nullopt;
        if (rows != CatchUpRows)
            std::fprintf(stderr, "the head office holds %lld records, not %lld\n",
                         static_cast<long long>(rows.value_or(-1)),
                         static_cast<long long>(CatchUpRows));
        return rows == CatchUpRows;
    }

    [[nodiscard]] bool copyRows(const QByteArray& rows) const
    {
        const PqConnection connection = connectBare(conninfo_);
        if (!connection)
            return false;
        {
            const PqResult started(PQexec(connection.get(),
                                          "COPY quorvel.ledger_records (branch, id, "
                                          "checked_out_at, machine, amount, actual, operator, "
                                          "way) FROM STDIN"));
            if (PQresultStatus(started.get()) != PGRES_COPY_IN)
                return false;
        }
        constexpr qsizetype Chunk = 256 * 1024;
        for (qsizetype at = 0; at < rows.size(); at += Chunk) {
            if (PQputCopyData(connection.get(), rows.constData() + at,
                              static_cast<int>(std::min(Chunk, rows.size() - at))) != 1)
                return false;
        }
        if (PQputCopyEnd(connection.get(), nullptr) != 1)
            return false;
        bool ok = true;
        while (PGresult* raw = PQgetResult(connection.get())) {
            const PqResult result(raw);
            if (PQresultStatus(raw) != PGRES_COMMAND_OK) {
                std::fprintf(stderr, "COPY: %s", PQresultErrorMessage(raw));
                ok = false;
            }
        }
        return ok;
    }

    QTemporaryDir dir_;
    QByteArray conninfo_;
    test::PgServer& server_;
    std::vector<QByteArray> copyText_;
};

void BM_CatchUp50Branches(benchmark::State& state, test::PgServer& server,
                          std::unique_ptr<CatchUp>& catchUp)
{
    if (!catchUp)
        catchUp = CatchUp::make(server);
    if (!catchUp) {
        state.SkipWithError("cannot set up the branches");
        return;
    }
    AgainstFloor measured(state, 2);
    for (auto _ : state) {
        double floor = 0;
        double ours = 0;
        if (!catchUp->floorRound(floor)) {
            state.SkipWithError("the floor failed");
            return;
        }
        if (!catchUp->oursRound(ours)) {
            state.SkipWithError("ours failed");
            return;
        }
        measured.add(ours, floor);
    }
    state.SetItemsProcessed(state.iterations() * CatchUpRows);
}

// ---- the owner's report ----

// A head office of a busy year: five million check-outs of fifty branches, one every 6 s
// or so over the chain, the branches in turn; prices in half yuan, one in five charged a
// round sum. Made by the server itself, then vacuumed and analysed so that the report may
// read the time index alone, and written out so that no checkpoint runs beside the rounds.
class Report
{
public:
    static std::unique_ptr<Report> make(test::PgServer& server)
    {
        auto report = std::unique_ptr<Report>(new Report);
        const QByteArray conninfo = server.superuserConnection("report");
        if (!makeHeadOffice(server, "report"))
            return nullptr;
        report->bare_ = connectBare(conninfo);
        const qint64 span = ReportYear.daysTo(ReportYear.addYears(1)) * 86'400;
        const QByteArray branch = "'第' || lpad((1 + i % " + QByteArray::number(ReportBranches) +
                                  ")::text, 2, '0') || '分店'";
        if (!report->bare_ ||
            !runSql(report->bare_.get(),
                    "INSERT INTO quorvel.branches (branch) SELECT '第' || lpad(b::text, 2, '0') "
                    "|| '分店' FROM generate_series(1, " +
                        QByteArray::number(ReportBranches) +
                        ") b; "
                        "INSERT INTO quorvel.ledger_records (branch, id, checked_out_at, "
                        "machine, amount, actual, operator, way) SELECT " +
                        branch + ", gen_random_uuid(), timestamp '" +
                        ReportYear.toString(u"yyyy-MM-dd").toUtf8() + "' + (i * " +
                        QByteArray::number(span) + " / " + QByteArray::number(ReportRows) +
                        ") * interval '1 second', lpad((1 + i * 37 % 60)::text, 2, '0') || "
                        "'号', (1 + i * 7 % 40) / 2.0, CASE WHEN i % 5 = 0 THEN (1 + i * 7 % "
                        "40) / 2 ELSE (1 + i * 7 % 40) / 2.0 END, (ARRAY['超级管理员', '小王', "
                        "'老板', '阿芳'])[1 + i / 1000 % 4], CASE WHEN i % 5 = 0 THEN '按实收' "
                        "ELSE '按金额' END FROM generate_series(0::bigint, " +
                        QByteArray::number(ReportRows - 1) + ") i") ||
            !runSql(report->bare_.get(), "VACUUM ANALYZE quorvel.ledger_records") ||
            !runSql(report->bare_.get(), "CHECKPOINT") ||
            !report->ours_.connect(conninfo, QueryPatience)) {
            return nullptr;
        }
        return report;
    }

    [[nodiscard]] bool ours()
    {
        QString why;
        const std::optional<QList<BranchTakings>> rows =
            BranchReport::read(ours_, MonthFrom, MonthTo, TakingsGrouping::Day, QueryPatience, why);
        if (!rows) {
            std::fprintf(stderr, "report: %s\n", qPrintable(why));
            return false;
        }
        benchmark::DoNotOptimize(rows->size());
        return rows->size() == ReportBranches * (MonthFrom.daysTo(MonthTo) + 1);
    }

    // The bare sums of the month by branch and day, every value looked at as a caller that
    // keeps them would.
    [[nodiscard]] bool floor()
    {
        const QByteArray sql =
            "SELECT branch, date_trunc('day', checked_out_at), count(*), sum(amount), "
            "sum(actual) FROM quorvel.ledger_records WHERE checked_out_at >= '" +
            MonthFrom.toString(u"yyyy-MM-dd").toUtf8() + "' AND checked_out_at < '" +
            MonthTo.addDays(1).toString(u"yyyy-MM-dd").toUtf8() + "' GROUP BY 1, 2";
        const PqResult result(PQexec(bare_.get(), sql.constData()));
        if (PQresultStatus(result.get()) != PGRES_TUPLES_OK)
            return false;
        std::size_t bytes = 0;
        const int rows = PQntuples(result.get());
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < 5; ++column) {
                benchmark::DoNotOptimize(PQgetvalue(result.get(), row, column));
                bytes += static_cast<std::size_t>(PQgetlength(result.get(), row, column));
            }
        }
        benchmark::DoNotOptimize(bytes);
        return rows > 0;
    }

private:
    Report() = default;

    PqConnection bare_;
    PgConnection ours_;
};

void BM_BranchReportMonthByDay(benchmark::State& state, test::PgServer& server,
                               std::unique_ptr<Report>& report)
{
    if (!report)
        report = Report::make(server);
    if (!report) {
        state.SkipWithError("cannot set up the head office");
        return;
    }
    AgainstFloor measured(state, 2, 0.3);
    for (auto _ : state) {
        if (!measured.round([&] { return report->ours(); }, [&] { return report->floor(); }))
            return;
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ReadLocalTimeZoneOnce();
    test::PgServer server;
    if (!server.isRunning()) {
        std::fprintf(stderr, "cannot start PostgreSQL: %s\n", qPrintable(server.error()));
        return 1;
    }
    // Made by the first round that needs them, kept for the rounds after it.
    std::unique_ptr<CatchUp> catchUp;
    std::unique_ptr<Report> report;
    // A catch-up round takes many seconds: one round a repetition.
    benchmark::RegisterBenchmark(
        "BM_CatchUp50Branches",
        [&](benchmark::State& state) { BM_CatchUp50Branches(state, server, catchUp); })
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark(
        "BM_BranchReportMonthByDay",
        [&](benchmark::State& state) { BM_BranchReportMonthByDay(state, server, report); })
        ->UseManualTime()
        ->Iterations(10)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
