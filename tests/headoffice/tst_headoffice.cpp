// The head office of a chain against a real PostgreSQL server: the settings that name it,
// the tables the program makes, what a branch's role may do, and the faults a chain meets —
// a server down or killed, a counter killed while it sends, a network that falls silent, a
// server with the wrong certificate. After each, every fact is in the head office once and
// the counter's own books agree.
#include "BranchCounter.h"
#include "ChainHeadOffice.h"
#include "CrashSeed.h"
#include "DecliningServer.h"
#include "Patience.h"
#include "PgServer.h"
#include "RawSql.h"
#include "ScopedEnvironment.h"
#include "StallingProxy.h"
#include "TestProgramDir.h"
#include "headoffice/BranchReport.h"
#include "headoffice/FactUpload.h"
#include "headoffice/HeadOfficeLink.h"
#include "headoffice/HeadOfficeProbe.h"
#include "headoffice/HeadOfficeSchema.h"
#include "platform/Gbk.h"
#include "platform/PgConnectionOptions.h"
#include "storage/RecordDatabases.h"
#include "storage/SettingsFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#include <sqlite3.h>

using namespace quorvel;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using quorvel::test::BranchCounter;
using quorvel::test::PatienceMs;
using quorvel::test::PgServer;

namespace {

constexpr auto Patience = 20s;
using State = HeadOfficeStatus::State;

// Quick retries, so that a test sees a server come back soon after it does.
SenderTiming quickTiming()
{
    SenderTiming timing;
    timing.firstRetry = 50ms;
    timing.longestRetry = 500ms;
    timing.patience = 5s;
    return timing;
}

using Sqlite3Statement = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

} // namespace

class TestHeadOffice : public QObject
{
    Q_OBJECT

    test::ChainHeadOffice headOffice;
    PgServer* server = nullptr;
    // What undoes a test's change to the head office's tables, whatever became of the test.
    QByteArray undo;

    [[nodiscard]] QString connectionFor(const QByteArray& role, int port = 0) const
    {
        return headOffice.connectionFor(role, port);
    }

    [[nodiscard]] qint64 count(const QByteArray& sql)
    {
        const auto rows = server->query(sql, "quorvel");
        return rows && rows->size() == 1 ? rows->constFirst().constFirst().toLongLong() : -1;
    }

    // Every fact of the counter is in the head office once, and nothing else of its branch:
    // the records as its ledger holds them, its log entries, and an empty outbox.
    void verifyAgree(BranchCounter& counter, const QString& branch)
    {
        verifyRecordsAgree(counter, branch);
        const QByteArray where = " WHERE branch = '" + branch.toUtf8() + "'";
        const auto entries =
            counter.stores().history().reports().entries(QDate(2000, 1, 1), QDate(2100, 1, 1));
        QVERIFY(entries);
        QCOMPARE(count("SELECT count(*) FROM quorvel.audit_log" + where), entries->size());
        QCOMPARE(count("SELECT count(DISTINCT number) FROM quorvel.audit_log" + where),
                 entries->size());
    }

    // The records of the counter's ledger are in the head office once, and no other of its
    // branch; its outbox is empty.
    void verifyRecordsAgree(BranchCounter& counter, const QString& branch)
    {
        QCOMPARE(counter.outbox().pendingCount(), 0);
        const QByteArray where = " WHERE branch = '" + branch.toUtf8() + "'";
        QList<QStringList> local;
        QVERIFY(counter.stores().ledger().readAll([&](const Ledger::Row& row) {
            local.append({QString::fromUtf8(row.dateText()), QString::fromUtf8(row.machine()),
                          row.amount().text(), row.actualCharge().text()});
        }));
        const auto remote =
            server->query("SELECT to_char(checked_out_at, 'YYYY-MM-DD HH24:MI:SS'), machine, "
                          "amount::text, actual::text FROM quorvel.ledger_records" +
                              where + " ORDER BY checked_out_at",
                          "quorvel");
        QVERIFY2(remote, qPrintable(server->lastError()));
        QCOMPARE(*remote, local);
    }

    // Sends what the counter's outbox holds, until the head office has it all.
    void sendAll(BranchCounter& counter)
    {
        const auto link = startedLink(counter);
        QVERIFY(waitForState(*link, State::Synced));
    }

    // The counter's log changed by someone who knows how its chain is made, which is no
    // secret: `sql` on the closed history, then every entry's previous hash and hash made
    // again from its bytes, so that the log's own check finds nothing.
    void rewriteLog(const QString& folder, const QByteArray& sql)
    {
        RecordDatabases file(test::QuickDatabaseKeyIterations);
        QVERIFY(file.OpenDatabase(QDir(folder).filePath(History::fileName()), u"log"_s,
                                  test::TestPassPhrase));
        const bool rewritten =
            file.runSql(u"log"_s, [&](sqlite3* db, const QByteArray&, QString& error) {
                const auto failed = [&] {
                    error = QString::fromUtf8(sqlite3_errmsg(db));
                    return false;
                };
                const auto statement = [&](const char* text) {
                    sqlite3_stmt* raw = nullptr;
                    std::ignore = sqlite3_prepare_v2(db, text, -1, &raw, nullptr);
                    return Sqlite3Statement(raw, &sqlite3_finalize);
                };
                if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
                    return failed();
                const Sqlite3Statement read =
                    statement("SELECT number, time, operator, action, machine, details FROM log "
                              "ORDER BY number");
                const Sqlite3Statement write =
                    statement("UPDATE log SET previous = ?1, hash = ?2 WHERE number = ?3");
                if (!read || !write)
                    return failed();
                QList<std::pair<qint64, QByteArray>> entries; // number, the bytes hashed
                while (sqlite3_step(read.get()) == SQLITE_ROW) {
                    QByteArray bytes = QByteArray::number(sqlite3_column_int64(read.get(), 0));
                    for (int column = 1; column <= 5; ++column)
                        bytes += '\x1f' + QByteArray(reinterpret_cast<const char*>(
                                              sqlite3_column_text(read.get(), column)));
                    entries.append({sqlite3_column_int64(read.get(), 0), bytes});
                }
                QByteArray previous(32, '\0');
                for (const auto& [number, bytes] : entries) {
                    const QByteArray hash = QCryptographicHash::hash(QByteArray(previous + bytes),
                                                                     QCryptographicHash::Sha256);
                    sqlite3_reset(write.get());
                    if (sqlite3_bind_blob(write.get(), 1, previous.constData(), 32,
                                          SQLITE_TRANSIENT) != SQLITE_OK ||
                        sqlite3_bind_blob(write.get(), 2, hash.constData(), 32, SQLITE_TRANSIENT) !=
                            SQLITE_OK ||
                        sqlite3_bind_int64(write.get(), 3, number) != SQLITE_OK ||
                        sqlite3_step(write.get()) != SQLITE_DONE)
                        return failed();
                    previous = hash;
                }
                return true;
            });
        QVERIFY2(rewritten, qPrintable(file.lastError()));
    }

    // A link of the branch "东门店", started, with quick retries.
    [[nodiscard]] std::unique_ptr<HeadOfficeLink>
    startedLink(BranchCounter& counter, int batchSize = HeadOfficeLink::DefaultBatchSize)
    {
        auto link =
            std::make_unique<HeadOfficeLink>(counter.outbox(), east(), quickTiming(), batchSize);
        link->start();
        return link;
    }

    // A link of the branch "东门店" that compares the counter's log at each connection, as
    // the program's does.
    [[nodiscard]] std::unique_ptr<HeadOfficeLink> anchoredLink(BranchCounter& counter)
    {
        auto link = std::make_unique<HeadOfficeLink>(counter.outbox(), east(), quickTiming());
        link->anchorLog(counter.stores().history());
        link->start();
        return link;
    }

    [[nodiscard]] HeadOfficeSettings branchSettings(const QString& branch) const
    {
        return HeadOfficeSettings{branch, connectionFor(branch.toUtf8())};
    }

    [[nodiscard]] static bool waitForState(const HeadOfficeLink& link, State state)
    {
        return QTest::qWaitFor([&] { return link.status().state == state; }, PatienceMs);
    }

    // The panel shows `text` with nothing left in the outbox.
    [[nodiscard]] static bool waitForSettled(const HeadOfficeLink& link, BranchCounter& counter,
                                             const QString& text)
    {
        return QTest::qWaitFor(
            [&] {
                return link.status().text() == text &&
                       counter.outbox().pendingCount() == std::optional<qint64>(0);
            },
            PatienceMs);
    }

    [[nodiscard]] HeadOfficeSettings east() const
    {
        return branchSettings(QStringLiteral("东门店"));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(headOffice.setUp(), qPrintable(headOffice.error()));
        server = &headOffice.server();
    }

    void init()
    {
        if (!server->isRunning())
            QVERIFY2(server->start(), qPrintable(server->error()));
        QVERIFY2(server->run("TRUNCATE quorvel.branches, quorvel.ledger_records, "
                             "quorvel.shifts, quorvel.audit_log",
                             "quorvel"),
                 qPrintable(server->lastError()));
    }

    void cleanup()
    {
        if (undo.isEmpty())
            return;
        if (!server->isRunning())
            QVERIFY2(server->start(), qPrintable(server->error()));
        QVERIFY2(server->run(std::exchange(undo, {}), "quorvel"), qPrintable(server->lastError()));
    }

    void theSettingsAreCheckedAndCompleted_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<bool>("configured");
        QTest::addColumn<QString>("problem");  // a part of the problem's text
        QTest::addColumn<QString>("conninfo"); // a part of what libpq is given, keyword=value
        QTest::addColumn<QString>("notAdded"); // what must not be added

        const auto section = [](const QString& branch, const QString& connection) -> QString {
            return u"[总店]\r\n分店="_s + branch + u"\r\n连接="_s + connection + u"\r\n"_s;
        };
        const QString east = u"东门店"_s;
        const QString tcp = u"host=hq.example.com dbname=chain user=东门店"_s;
        QTest::newRow("no section") << u"[基本]\r\n名称=网吧\r\n"_s << false << ""
                                    << ""
                                    << "";
        QTest::newRow("an emptied section") << section({}, {}) << false << ""
                                            << ""
                                            << "";
        QTest::newRow("a server over the network: TLS checked by name")
            << section(east, tcp) << true << ""
            << "sslmode=verify-full"
            << "";
        QTest::newRow("a Unix socket: no TLS asked")
            << section(east, u"host=/run/postgresql dbname=chain"_s) << true << ""
            << "connect_timeout"
            << "sslmode";
        QTest::newRow("TLS chosen by the string")
            << section(east, tcp + u" sslmode=require"_s) << true << ""
            << "sslmode=require"
            << "verify-full";
        QTest::newRow("a URI") << section(east, u"postgresql://东门店@hq.example.com/chain"_s)
                               << true << ""
                               << "sslmode=verify-full"
                               << "";
        QTest::newRow("a password in the string")
            << section(east, tcp + u" password=secret"_s) << true << "~/.pgpass"
            << ""
            << "";
        QTest::newRow("a password in a URI")
            << section(east, u"postgresql://u:secret@hq.example.com/chain"_s) << true << "~/.pgpass"
            << ""
            << "";
        QTest::newRow("a string libpq cannot read")
            << section(east, u"host='hq"_s) << true << "连接字符串有误"
            << ""
            << "";
        QTest::newRow("no branch") << section({}, tcp) << true << "没有填写分店名称"
                                   << ""
                                   << "";
        QTest::newRow("a branch of 17 Chinese characters")
            << section(QString(17, QChar(u'店')), tcp) << true << "最多32个字节"
            << ""
            << "";
    }

    void theSettingsAreCheckedAndCompleted()
    {
        QFETCH(QString, ini);
        QFETCH(bool, configured);
        QFETCH(QString, problem);
        QFETCH(QString, conninfo);
        QFETCH(QString, notAdded);
        const test::TestProgramDir dir;
        QVERIFY(dir.writeFile(SettingsFile::fileName(), Gbk::encode(ini).value()));
        const std::optional<HeadOfficeSettings> settings =
            HeadOfficeSettings::read(SettingsFile(dir.path()));
        QCOMPARE(settings.has_value(), configured);
        if (!settings)
            return;
        if (problem.isEmpty()) {
            QCOMPARE(settings->problem(), QString());
            QStringList keywords;
            for (const auto& [keyword, value] : settings->conninfo().keywords)
                keywords.append(QString::fromUtf8(keyword + '=' + value));
            const QString given = keywords.join(u' ');
            QVERIFY2(given.contains(conninfo), qPrintable(given));
            if (!notAdded.isEmpty())
                QVERIFY2(!given.contains(notAdded), qPrintable(given));
        } else {
            QVERIFY2(settings->problem().contains(problem), qPrintable(settings->problem()));
        }
    }

    // The tables are made in one transaction by a role that may, checked and left alone
    // once made, upgraded from an older version, refused from a newer one; a role without
    // the right is told so and leaves nothing half made.
    void theTablesAreMadeOnceAndUpgraded()
    {
        QVERIFY(server->run("CREATE DATABASE fresh OWNER quorvel_owner"));
        const QString fresh =
            connectionFor("quorvel_owner")
                .replace(QStringLiteral("dbname=quorvel"), QStringLiteral("dbname=fresh"));
        const auto ensure = [&](const QString& text) {
            PgConnection connection;
            if (!connection.connect(HeadOfficeSettings{QStringLiteral("总店"), text}.conninfo(),
                                    Patience))
                return connection.error();
            return HeadOfficeSchema::ensure(connection, Patience);
        };

        const QString refused = ensure(
            QString(fresh).replace(QStringLiteral("quorvel_owner"), QStringLiteral("nobody")));
        QVERIFY2(refused.contains(u"没有建表的权限"), qPrintable(refused));
        QCOMPARE(server->query("SELECT to_regnamespace('quorvel') IS NULL", "fresh")
                     .value()
                     .constFirst()
                     .constFirst(),
                 QStringLiteral("t"));

        QCOMPARE(ensure(fresh), QString());
        QCOMPARE(server->query("SELECT version FROM quorvel.schema_version", "fresh").value(),
                 (QList<QStringList>{{QString::number(HeadOfficeSchema::CurrentVersion)}}));
        QCOMPARE(ensure(fresh), QString());

        // An older head office: the versions it lacks are added.
        QVERIFY(server->run("DROP TABLE quorvel.branches, quorvel.ledger_records, "
                            "quorvel.shifts, quorvel.audit_log; "
                            "UPDATE quorvel.schema_version SET version = 0",
                            "fresh"));
        QCOMPARE(ensure(fresh), QString());
        QCOMPARE(
            server->query("SELECT count(*) FROM pg_tables WHERE schemaname = 'quorvel'", "fresh")
                .value(),
            (QList<QStringList>{{QStringLiteral("5")}}));

        QVERIFY(server->run("UPDATE quorvel.schema_version SET version = 99", "fresh"));
        const QString newer = ensure(fresh);
        QVERIFY2(newer.contains(u"请升级本程序"), qPrintable(newer));
    }

    // "测试连接" looks at the tables and changes nothing, even with the owner's role, which
    // could make them: a head office without them, or with an older version, is told so and
    // left as it was, for the owner's counter to make or upgrade them; one of a later
    // version asks for a newer program; one at this program's version is ready.
    void theTestOfTheSettingsChangesNothing_data()
    {
        QTest::addColumn<int>("version"); // of the tables; 0: none, nor the schema
        QTest::addColumn<QString>("said");
        QTest::newRow("this program's version") << HeadOfficeSchema::CurrentVersion << QString();
        QTest::newRow("no tables") << 0
                                   << u"总店数据库里还没有本程序的表。表由用总店所有者的角色连接"
                                      u"的柜台建立：请先让它连接一次。"_s;
        QTest::newRow("an older version")
            << 1
            << u"总店数据库里本程序的表是旧版本（1），本程序要求版本%1。表由用总店所有者的角色"
               u"连接的柜台升级：请先让它连接一次。"_s.arg(HeadOfficeSchema::CurrentVersion);
        QTest::newRow("a later version")
            << 99
            << u"总店数据库的版本（99）比本程序的（%1）新，请升级本程序。"_s.arg(
                   HeadOfficeSchema::CurrentVersion);
    }
    void theTestOfTheSettingsChangesNothing()
    {
        QFETCH(int, version);
        QFETCH(QString, said);
        QVERIFY(server->run("DROP DATABASE IF EXISTS probed"));
        QVERIFY(server->run("CREATE DATABASE probed OWNER quorvel_owner"));
        const HeadOfficeSettings settings{
            u"东门店"_s,
            connectionFor("quorvel_owner").replace(u"dbname=quorvel"_s, u"dbname=probed"_s)};
        if (version > 0) {
            PgConnection owner;
            QVERIFY2(owner.connect(settings.conninfo(), Patience), qPrintable(owner.error()));
            QCOMPARE(HeadOfficeSchema::ensure(owner, Patience), QString());
            QVERIFY(server->run("UPDATE quorvel.schema_version SET version = " +
                                    QByteArray::number(version),
                                "probed"));
        }
        const auto state = [&] {
            return server
                ->query("SELECT to_regnamespace('quorvel') IS NOT NULL, (SELECT "
                        "string_agg(tablename, ',' ORDER BY tablename) FROM pg_tables WHERE "
                        "schemaname = 'quorvel')",
                        "probed")
                .value_or(QList<QStringList>{{server->lastError()}});
        };
        const QList<QStringList> before = state();
        const std::optional<QList<QStringList>> versionBefore =
            version > 0 ? server->query("SELECT version FROM quorvel.schema_version", "probed")
                        : std::nullopt;

        HeadOfficeProbe probe;
        QSignalSpy answered(&probe, &HeadOfficeProbe::finished);
        probe.start(settings);
        QVERIFY(probe.isRunning());
        QTRY_COMPARE_WITH_TIMEOUT(answered.size(), 1, PatienceMs);
        QVERIFY(!probe.isRunning());
        QCOMPARE(answered.constFirst().constFirst().toString(), said);
        QCOMPARE(state(), before);
        if (version > 0)
            QCOMPARE(server->query("SELECT version FROM quorvel.schema_version", "probed"),
                     versionBefore);
    }

    // A branch's role adds its own branch's rows only, and changes or deletes none; the
    // owner's role reads every branch, a branch's only its own.
    void aBranchAddsItsOwnRowsOnly()
    {
        QTemporaryDir folder;
        BranchCounter counter(folder.path());
        QVERIFY(counter.open());
        QVERIFY(counter.book(1, 3));
        const QList<OutgoingFact> facts = counter.outbox().oldest(100).value();

        PgConnection east;
        const HeadOfficeSettings settings{QStringLiteral("东门店"), connectionFor("东门店")};
        QVERIFY2(east.connect(settings.conninfo(), Patience), qPrintable(east.error()));
        QString why;
        QVERIFY2(FactUpload::registerBranch(east, QStringLiteral("东门店"), Patience, why),
                 qPrintable(why));
        QVERIFY2(FactUpload::send(east, QStringLiteral("东门店"), facts, Patience, why) ==
                     FactUpload::Result::Committed,
                 qPrintable(why));
        QVERIFY(FactUpload::send(east, QStringLiteral("东门店"), facts, Patience, why) ==
                FactUpload::Result::Committed);
        QCOMPARE(count("SELECT count(*) FROM quorvel.ledger_records"), 3);

        QVERIFY(!FactUpload::registerBranch(east, QStringLiteral("西门店"), Patience, why));
        QVERIFY2(why.contains(u"总店拒绝"), qPrintable(why));
        QVERIFY(FactUpload::send(east, QStringLiteral("西门店"), facts, Patience, why) !=
                FactUpload::Result::Committed);
        QVERIFY2(why.contains(u"总店拒绝"), qPrintable(why));
        QCOMPARE(count("SELECT count(*) FROM quorvel.ledger_records WHERE branch = '西门店'"), 0);
        for (const QByteArray& change : {QByteArray("UPDATE quorvel.ledger_records SET amount = 0"),
                                         QByteArray("DELETE FROM quorvel.ledger_records"),
                                         QByteArray("DELETE FROM quorvel.audit_log")}) {
            QVERIFY2(!east.exec(change, Patience).ok(), change.constData());
            QCOMPARE(east.sqlState(), QByteArray("42501"));
        }
        QCOMPARE(count("SELECT count(*) FROM quorvel.ledger_records"), 3);

        QCOMPARE(BranchReport::readsEveryBranch(east, Patience), std::optional<bool>(false));
        PgConnection owner;
        QVERIFY(owner.connect(
            HeadOfficeSettings{QStringLiteral("总店"), connectionFor("quorvel_owner")}.conninfo(),
            Patience));
        QCOMPARE(BranchReport::readsEveryBranch(owner, Patience), std::optional<bool>(true));
    }

    // A branch cannot stop the chain: the version every counter reads is not its to write,
    // and the other counters go on connecting.
    void aBranchCannotStopTheChain()
    {
        PgConnection east;
        QVERIFY2(east.connect(branchSettings(QStringLiteral("东门店")).conninfo(), Patience),
                 qPrintable(east.error()));
        QVERIFY(!east.exec("INSERT INTO quorvel.schema_version VALUES (99)", Patience).ok());
        QCOMPARE(east.sqlState(), QByteArray("42501"));
        QCOMPARE(server->query("SELECT version FROM quorvel.schema_version", "quorvel").value(),
                 (QList<QStringList>{{QString::number(HeadOfficeSchema::CurrentVersion)}}));
        PgConnection west;
        QVERIFY2(west.connect(branchSettings(QStringLiteral("西门店")).conninfo(), Patience),
                 qPrintable(west.error()));
        QCOMPARE(HeadOfficeSchema::ensure(west, Patience), QString());
    }

    // A branch's role adds its own facts and nothing else. Every table of the program's
    // schema, as the catalogue lists it, so that a table added later is covered: none lets
    // a branch change, delete or empty a row, or add another branch's; only the tables of
    // facts let it add its own row (which the test leaves incomplete, and so refused by the
    // table, not by the rights, where a column must be given).
    void aBranchChangesNothingButItsOwnFacts()
    {
        const QStringList factTables{QStringLiteral("branches"), QStringLiteral("ledger_records"),
                                     QStringLiteral("shifts"), QStringLiteral("audit_log")};
        const auto tables = server->query(
            "SELECT c.relname, (SELECT attname FROM pg_attribute WHERE attrelid = c.oid AND "
            "attnum = 1), EXISTS (SELECT FROM pg_attribute WHERE attrelid = c.oid AND "
            "attname = 'branch' AND NOT attisdropped) FROM pg_class c JOIN pg_namespace n ON "
            "n.oid = c.relnamespace WHERE n.nspname = 'quorvel' AND c.relkind IN ('r', 'p', "
            "'v', 'm', 'f') ORDER BY 1",
            "quorvel");
        QVERIFY2(tables, qPrintable(server->lastError()));
        QStringList names;
        for (const QStringList& table : *tables)
            names.append(table[0]);
        for (const QString& known : factTables + QStringList{QStringLiteral("schema_version")})
            QVERIFY2(names.contains(known), qPrintable(names.join(u' ')));

        PgConnection east;
        QVERIFY2(east.connect(branchSettings(QStringLiteral("东门店")).conninfo(), Patience),
                 qPrintable(east.error()));
        for (const QStringList& table : *tables) {
            const QByteArray name = "quorvel." + table[0].toUtf8();
            const QByteArray column = table[1].toUtf8();
            const bool hasBranch = table[2] == u"t";
            const auto rowOf = [&](const char* branch) -> QByteArray {
                if (!hasBranch)
                    return "INSERT INTO " + name + " DEFAULT VALUES";
                return "INSERT INTO " + name + " (branch) VALUES ('" + QByteArray(branch) + "')";
            };
            const auto refused = [&](const QByteArray& sql) {
                const bool ok = east.exec(sql, Patience).ok();
                return !ok && east.sqlState() == "42501";
            };
            const QList<QByteArray> changes{"UPDATE " + name + " SET " + column + " = " + column,
                                            "DELETE FROM " + name, "TRUNCATE " + name,
                                            rowOf("西门店")};
            for (const QByteArray& change : changes)
                QVERIFY2(refused(change), change.constData());
            const QByteArray own = rowOf("东门店");
            if (factTables.contains(table[0])) {
                const bool added = east.exec(own, Patience).ok();
                QVERIFY2(added || east.sqlState().startsWith("23"),
                         qPrintable(QString::fromUtf8(own) + u' ' + east.error()));
            } else {
                QVERIFY2(refused(own), own.constData());
            }
        }
        QCOMPARE(count("SELECT count(*) FROM quorvel.schema_version"), 1);
    }

    // A head office of version 1 is brought to the current version by the owner's counter
    // and keeps every fact it had: an entry sent twice under one number stays, the later
    // one counted apart, and the owner sees the branch's log break there. Its branches
    // then add their own facts only, and no second entry under a number.
    void aHeadOfficeOfVersionOneIsUpgraded()
    {
        QVERIFY(server->run("CREATE DATABASE older OWNER quorvel_owner"));
        const QString older =
            connectionFor("quorvel_owner")
                .replace(QStringLiteral("dbname=quorvel"), QStringLiteral("dbname=older"));
        const auto connected = [](PgConnection& connection, const QString& text) {
            return connection.connect(HeadOfficeSettings{QStringLiteral("总店"), text}.conninfo(),
                                      Patience);
        };
        PgConnection owner;
        QVERIFY2(connected(owner, older), qPrintable(owner.error()));
        QCOMPARE(HeadOfficeSchema::ensure(owner, Patience), QString());
        // Version 1 as it was: a log without the hash before each entry, with no rule of one
        // entry per number, and the branches free to add to every table.
        QVERIFY2(server->run("ALTER TABLE quorvel.audit_log DROP CONSTRAINT "
                             "audit_log_one_per_number, DROP COLUMN previous, DROP COLUMN twin;"
                             "GRANT USAGE ON SCHEMA quorvel TO quorvel_branches;"
                             "GRANT SELECT, INSERT ON ALL TABLES IN SCHEMA quorvel TO "
                             "quorvel_branches;"
                             "UPDATE quorvel.schema_version SET version = 1",
                             "older"),
                 qPrintable(server->lastError()));
        // Sent by a version-1 counter whose log was cut after entry 1: a second entry 2.
        QVERIFY2(server->run("INSERT INTO quorvel.branches (branch) VALUES ('东门店');"
                             "INSERT INTO quorvel.audit_log SELECT '东门店', gen_random_uuid(), "
                             "n, at::timestamp, '张三', '上机', '01号', '', hash FROM (VALUES "
                             "(1, '2026-12-01 10:00:00', 'h1'), (2, '2026-12-01 10:01:00', 'h2'),"
                             "(3, '2026-12-01 10:02:00', 'h3'), (2, '2026-12-01 10:05:00', "
                             "'h2b')) AS sent (n, at, hash)",
                             "older"),
                 qPrintable(server->lastError()));

        PgConnection again;
        QVERIFY2(connected(again, older), qPrintable(again.error()));
        QCOMPARE(HeadOfficeSchema::ensure(again, Patience), QString());
        QCOMPARE(server->query("SELECT version FROM quorvel.schema_version", "older").value(),
                 (QList<QStringList>{{QString::number(HeadOfficeSchema::CurrentVersion)}}));
        QCOMPARE(server
                     ->query("SELECT number, twin, hash, previous IS NULL FROM quorvel.audit_log "
                             "ORDER BY number, twin",
                             "older")
                     .value(),
                 (QList<QStringList>{{u"1"_s, u"0"_s, u"h1"_s, u"t"_s},
                                     {u"2"_s, u"0"_s, u"h2"_s, u"t"_s},
                                     {u"2"_s, u"1"_s, u"h2b"_s, u"t"_s},
                                     {u"3"_s, u"0"_s, u"h3"_s, u"t"_s}}));
        QString why;
        const auto logs = BranchReport::logs(again, Patience, why);
        QVERIFY2(logs, qPrintable(why));
        QCOMPARE(logs->size(), 1);
        QCOMPARE(logs->constFirst().entries, 4);
        QCOMPARE(logs->constFirst().brokenFrom, 2);

        PgConnection east;
        QVERIFY2(connected(east, QString(older).replace(QStringLiteral("quorvel_owner"),
                                                        QStringLiteral("东门店"))),
                 qPrintable(east.error()));
        for (const QByteArray& refused :
             {QByteArray("INSERT INTO quorvel.schema_version VALUES (99)"),
              QByteArray("UPDATE quorvel.audit_log SET hash = 'x'"),
              QByteArray("INSERT INTO quorvel.audit_log (branch, id, number, logged_at, "
                         "operator, action, machine, details, hash, twin) VALUES ('东门店', "
                         "gen_random_uuid(), 3, now(), '', '', '', '', 'h3b', 1)")}) {
            QVERIFY2(!east.exec(refused, Patience).ok(), refused.constData());
            QCOMPARE(east.sqlState(), QByteArray("42501"));
        }
        QVERIFY(!east.exec("INSERT INTO quorvel.audit_log (branch, id, number, logged_at, "
                           "operator, action, machine, details, hash, previous) VALUES "
                           "('东门店', gen_random_uuid(), 3, now(), '', '', '', '', 'h3b', 'h2')",
                           Patience)
                     .ok());
        QCOMPARE(east.sqlState(), QByteArray("23505"));
        QVERIFY(east.exec("INSERT INTO quorvel.audit_log (branch, id, number, logged_at, "
                          "operator, action, machine, details, hash, previous) VALUES "
                          "('东门店', gen_random_uuid(), 4, now(), '', '', '', '', 'h4', 'h3')",
                          Patience)
                    .ok());
    }

    // The counter's log rewritten where only the head office can tell: an entry changed and
    // every hash after it made again, or the newest entries cut off. Either way the log
    // agrees with itself. At the next connection the counter finds where it parts from
    // what the head office holds, and the panel says that the logs differ.
    void theHeadOfficeFindsARewrittenLog_data()
    {
        QTest::addColumn<QByteArray>("change");
        QTest::addColumn<qint64>("differsFrom");
        QTest::newRow("an entry changed, the hashes made again")
            << QByteArray("UPDATE log SET details = '应收0.1' WHERE number = 2") << qint64(2);
        QTest::newRow("the newest entries cut off")
            << QByteArray("DELETE FROM log WHERE number >= 3") << qint64(3);
    }
    void theHeadOfficeFindsARewrittenLog()
    {
        QFETCH(QByteArray, change);
        QFETCH(qint64, differsFrom);
        QTemporaryDir folder;
        {
            BranchCounter counter(folder.path());
            QVERIFY(counter.open());
            QVERIFY(counter.book(1, 4));
            const auto link = anchoredLink(counter);
            QVERIFY(waitForState(*link, State::Synced));
            QCOMPARE(link->status().text(), QStringLiteral("总店：已同步"));
            QCOMPARE(link->status().logDifference(), QString());
        }
        rewriteLog(folder.path(), change);
        BranchCounter counter(folder.path());
        QVERIFY(counter.open());
        QVERIFY(counter.stores().history().auditLog().checkChain().intact);
        QVERIFY(counter.book(5, 1)); // what the next start books, sent at its first connection
        const auto link = anchoredLink(counter);
        QTRY_COMPARE_WITH_TIMEOUT(link->status().text(), QStringLiteral("总店：记录不符"),
                                  PatienceMs);
        QCOMPARE(link->status().logDifference(),
                 QStringLiteral("本店的操作记录与总店保存的不符：第%1条起不同。").arg(differsFrom));
        // The facts still go, and the difference stays shown.
        QVERIFY(waitForState(*link, State::Synced));
        QCOMPARE(link->status().text(), QStringLiteral("总店：记录不符"));
    }

    // After the newest entries were cut off, no number is given twice. The entry written
    // before the connection took a number the head office holds: the head office keeps its
    // own. Those written after it are numbered past the head office's newest and arrive,
    // and the counter's chain holds across the jump.
    void noNumberIsGivenTwice()
    {
        QTemporaryDir folder;
        {
            BranchCounter counter(folder.path());
            QVERIFY(counter.open());
            QVERIFY(counter.book(1, 4));
            const auto link = anchoredLink(counter);
            QVERIFY(waitForState(*link, State::Synced));
        }
        const auto held = [&] {
            return server
                ->query("SELECT number, hash FROM quorvel.audit_log WHERE branch = '东门店' "
                        "ORDER BY number",
                        "quorvel")
                .value_or(QList<QStringList>{{server->lastError()}});
        };
        const QList<QStringList> before = held();
        QCOMPARE(before.size(), 4);
        rewriteLog(folder.path(), "DELETE FROM log WHERE number >= 3");
        BranchCounter counter(folder.path());
        QVERIFY(counter.open());
        QVERIFY(counter.book(5, 1));
        const AuditLog& history = counter.stores().history().auditLog();
        QVERIFY(!history.entryHash(3).value().isEmpty());
        const auto link = anchoredLink(counter);
        QTRY_COMPARE_WITH_TIMEOUT(link->status().logDiffersFrom, 3, PatienceMs);
        QVERIFY(waitForState(*link, State::Synced));
        QVERIFY(counter.book(6, 1));
        link->wake();
        QTRY_COMPARE_WITH_TIMEOUT(counter.outbox().pendingCount(), 0, PatienceMs);

        QCOMPARE(history.entryHash(4).value(), QByteArray());
        const QByteArray fifth = history.entryHash(5).value().toHex();
        QVERIFY(!fifth.isEmpty());
        const QList<QStringList> after =
            before + QList<QStringList>{{u"5"_s, QString::fromLatin1(fifth)}};
        QCOMPARE(held(), after);
        QVERIFY(history.checkChain().intact);
    }

    // The report over every branch adds each branch's takings up exactly by day and by month,
    // branches without takings included.
    void theReportAddsUpEveryBranch()
    {
        PgConnection owner;
        QVERIFY(owner.connect(
            HeadOfficeSettings{QStringLiteral("总店"), connectionFor("quorvel_owner")}.conninfo(),
            Patience));
        QVERIFY(server->run(
            "INSERT INTO quorvel.branches (branch) VALUES ('东门店'), ('西门店'), ('南门店');"
            "INSERT INTO quorvel.ledger_records VALUES "
            "('东门店', gen_random_uuid(), '2026-11-30 23:59:59', '01号', 0.1, 0.1, '张三', "
            "'按实收'),"
            "('东门店', gen_random_uuid(), '2026-12-01 00:00:00', '01号', 0.1, 0.1, '张三', "
            "'按实收'),"
            "('东门店', gen_random_uuid(), '2026-12-01 23:59:59', '02号', 0.2, 0.2, '张三', "
            "'按实收'),"
            "('西门店', gen_random_uuid(), '2026-12-02 10:00:00', '01号', 1234567.89, 1000000, "
            "'李四', '按金额'),"
            "('西门店', gen_random_uuid(), '2026-12-02 11:00:00', '01号', 0.01, 0, '李四', "
            "'按金额'),"
            "('东门店', gen_random_uuid(), '2026-12-03 00:00:00', '01号', 5, 5, '张三', '按实收')",
            "quorvel"));
        QString why;
        const auto byDay = BranchReport::read(owner, QDate(2026, 12, 1), QDate(2026, 12, 2),
                                              TakingsGrouping::Day, Patience, why);
        QVERIFY2(byDay, qPrintable(why));
        QStringList rows;
        for (const BranchTakings& row : *byDay)
            rows.append(QStringLiteral("%1 %2 %3 %4 %5")
                            .arg(row.branch, row.takings.start.toString(u"yyyy-MM-dd"))
                            .arg(row.takings.count)
                            .arg(row.takings.total.text(), row.takings.actualTotal.text()));
        const QStringList expected = {
            QStringLiteral("东门店 2026-12-01 2 0.3 0.3"),
            QStringLiteral("南门店 2026-12-01 0 0 0"),
            QStringLiteral("西门店 2026-12-01 0 0 0"),
            QStringLiteral("东门店 2026-12-02 0 0 0"),
            QStringLiteral("南门店 2026-12-02 0 0 0"),
            QStringLiteral("西门店 2026-12-02 2 1234567.9 1000000"),
        };
        QCOMPARE(QSet<QString>(rows.cbegin(), rows.cend()),
                 QSet<QString>(expected.cbegin(), expected.cend()));
        QCOMPARE(byDay->constFirst().takings.start, QDate(2026, 12, 1));
        QCOMPARE(byDay->constLast().takings.start, QDate(2026, 12, 2));

        const auto byMonth = BranchReport::read(owner, QDate(2026, 11, 15), QDate(2026, 12, 31),
                                                TakingsGrouping::Month, Patience, why);
        QVERIFY2(byMonth, qPrintable(why));
        QCOMPARE(byMonth->size(), 6);
        const auto east = std::find_if(byMonth->cbegin(), byMonth->cend(), [](const auto& row) {
            return row.branch == u"东门店" && row.takings.start == QDate(2026, 12, 1);
        });
        QVERIFY(east != byMonth->cend());
        QCOMPARE(east->takings.count, 3);
        QCOMPARE(east->takings.total.text(), QStringLiteral("5.3"));
    }

    // The head office refuses some facts for what they hold (here every record of machine
    // 01, as an owner may decide): each is kept aside in the history with the server's
    // reason, the panel says how many and why, and every other fact arrives, those after
    // them included. The refused facts stay kept across a restart; once the owner has
    // mended the head office, the next start sends them.
    void aRefusedFactHoldsUpNothing_data()
    {
        QTest::addColumn<QByteArray>("refuse");
        QTest::addColumn<QByteArray>("mend");
        QTest::addColumn<QString>("reason");
        const QByteArray function =
            "CREATE FUNCTION quorvel.refuse_01() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
            "IF NEW.machine = '01号' THEN RAISE EXCEPTION '01号已停用'; END IF; RETURN NEW; "
            "END $$;";
        const QByteArray dropTrigger =
            "DROP TRIGGER refuse ON quorvel.ledger_records; DROP FUNCTION quorvel.refuse_01()";
        QTest::newRow("a check constraint")
            << QByteArray("ALTER TABLE quorvel.ledger_records ADD CONSTRAINT c "
                          "CHECK (machine <> '01号')")
            << QByteArray("ALTER TABLE quorvel.ledger_records DROP CONSTRAINT c")
            << u"violates check constraint \"c\""_s;
        QTest::newRow("an owner's trigger")
            << function + "CREATE TRIGGER refuse BEFORE INSERT ON quorvel.ledger_records "
                          "FOR EACH ROW EXECUTE FUNCTION quorvel.refuse_01()"
            << dropTrigger << u"01号已停用"_s;
        QTest::newRow("a check at the commit")
            << function + "CREATE CONSTRAINT TRIGGER refuse AFTER INSERT ON "
                          "quorvel.ledger_records DEFERRABLE INITIALLY DEFERRED FOR EACH ROW "
                          "EXECUTE FUNCTION quorvel.refuse_01()"
            << dropTrigger << u"01号已停用"_s;
    }

    void aRefusedFactHoldsUpNothing()
    {
        QFETCH(QByteArray, refuse);
        QFETCH(QByteArray, mend);
        QFETCH(QString, reason);
        undo = mend;
        QVERIFY2(server->run(refuse, "quorvel"), qPrintable(server->lastError()));
        QTemporaryDir folder;
        QStringList arriving; // the machines of the records that are not refused, in order
        {
            BranchCounter counter(folder.path());
            QVERIFY(counter.open());
            // 01, then 02 and more; 01 again among them; in batches of 8 facts.
            QVERIFY(counter.book(0, 22));
            QVERIFY(counter.book(99, 11));
            for (int n : {0, 99})
                QCOMPARE(BranchCounter::record(n).machine, u"01号"_s);
            for (int n = 1; n < 110; n = n == 21 ? 100 : n + 1)
                arriving.append(BranchCounter::record(n).machine);
            const auto link = startedLink(counter, 8);
            QVERIFY2(waitForSettled(*link, counter, u"总店：拒收 2 条"_s),
                     qPrintable(link->status().text()));
            QVERIFY2(link->status().reason.contains(reason), qPrintable(link->status().reason));
            QCOMPARE(server
                         ->query("SELECT machine FROM quorvel.ledger_records ORDER BY "
                                 "checked_out_at",
                                 "quorvel")
                         .value(),
                     [&] {
                         QList<QStringList> rows;
                         for (const QString& machine : arriving)
                             rows.append({machine});
                         return rows;
                     }());
            QCOMPARE(count("SELECT count(*) FROM quorvel.audit_log"), 33);
        }
        {
            // Kept in the history's file with the reason: a start before the head office is
            // mended tries them again, and they are refused again.
            BranchCounter counter(folder.path());
            QVERIFY(counter.open());
            const auto link = startedLink(counter, 8);
            QVERIFY2(waitForSettled(*link, counter, u"总店：拒收 2 条"_s),
                     qPrintable(link->status().text()));
            QVERIFY2(link->status().reason.contains(reason), qPrintable(link->status().reason));
            QCOMPARE(count("SELECT count(*) FROM quorvel.ledger_records"), arriving.size());
        }
        QVERIFY2(server->run(std::exchange(undo, {}), "quorvel"), qPrintable(server->lastError()));
        BranchCounter counter(folder.path());
        QVERIFY(counter.open());
        const auto link = startedLink(counter, 8);
        QVERIFY2(waitForSettled(*link, counter, u"总店：已同步"_s),
                 qPrintable(link->status().text()));
        QCOMPARE(link->status().reason, QString());
        verifyAgree(counter, QStringLiteral("东门店"));
    }

    // A text the head office cannot hold (U+0000) is refused at the counter, whole and with
    // that reason, and holds up nothing: the head office never gets it cut short.
    void aNullCharacterIsRefusedAtTheCounter()
    {
        QTemporaryDir folder;
        BranchCounter counter(folder.path());
        QVERIFY(counter.open());
        QVERIFY(counter.book(1, 3));
        LedgerRecord record = BranchCounter::record(4);
        record.operatorName = u"张"_s + QChar(u'\0') + u"三"_s;
        const AuditEntry entry{record.date, record.operatorName, u"下机"_s, record.machine,
                               u"备注："_s + QChar(u'\0') + u"已付"_s};
        QCOMPARE(counter.stores().bookCheckout(record, {}, entry), CheckoutWrite::Booked);
        QVERIFY(counter.book(5, 3));
        const auto link = startedLink(counter);
        QVERIFY2(waitForSettled(*link, counter, u"总店：拒收 2 条"_s),
                 qPrintable(link->status().text()));
        QCOMPARE(
            link->status().reason,
            u"“操作员”里有空字符（U+0000），总店的数据库不能保存这样的文字，这条数据没有发送。"_s);
        QCOMPARE(count("SELECT count(*) FROM quorvel.ledger_records WHERE operator = '张三'"), 6);
        QCOMPARE(count("SELECT count(*) FROM quorvel.ledger_records"), 6);
        QCOMPARE(count("SELECT count(*) FROM quorvel.audit_log WHERE details LIKE '应收%'"), 6);
        QCOMPARE(count("SELECT count(*) FROM quorvel.audit_log"), 6);
    }

    // A role without the right to add records is the role's fault, not the facts': nothing
    // is refused, the panel says the head office cannot be reached, and once the right is
    // given back every fact arrives.
    void aMissingRightRefusesNoFact()
    {
        undo = "GRANT INSERT ON quorvel.ledger_records TO quorvel_branches";
        QVERIFY2(
            server->run("REVOKE INSERT ON quorvel.ledger_records FROM quorvel_branches", "quorvel"),
            qPrintable(server->lastError()));
        QTemporaryDir folder;
        BranchCounter counter(folder.path());
        QVERIFY(counter.open());
        QVERIFY(counter.book(1, 5));
        const auto link = startedLink(counter);
        QVERIFY(waitForState(*link, State::Unreachable));
        QVERIFY2(link->status().reason.startsWith(u"总店拒绝了本店的数据："_s),
                 qPrintable(link->status().reason));
        QCOMPARE(counter.outbox().pendingCount(), 10);
        QVERIFY2(server->run(std::exchange(undo, {}), "quorvel"), qPrintable(server->lastError()));
        QVERIFY(waitForState(*link, State::Synced));
        verifyAgree(counter, QStringLiteral("东门店"));
    }

    // While the history cannot be read, nobody knows what waits: the panel never says that
    // all is sent, and says so again once the history is back.
    void anUnreadableOutboxIsNeverSynced()
    {
        QTemporaryDir folder;
        BranchCounter counter(folder.path());
        QVERIFY(counter.open());
        QVERIFY(counter.book(1, 3));
        const auto link = startedLink(counter);
        QVERIFY(waitForState(*link, State::Synced));
        counter.stores().closeAll();
        link->wake();
        QCOMPARE(link->status().text(), u"总店：待发送数不明"_s);
        QVERIFY(!link->status().reason.isEmpty());
        QVERIFY(counter.open());
        link->wake();
        QCOMPARE(link->status().text(), u"总店：已同步"_s);
    }

    // The server is down when the counter starts: it says so and keeps the facts; once the
    // server is up, every fact arrives once.
    void theServerComesUpLater()
    {
        QTemporaryDir folder;
        BranchCounter counter(folder.path());
        QVERIFY(counter.open());
        QVERIFY(counter.book(1, 30));
        QVERIFY2(server->stop(), qPrintable(server->error()));
        const auto link = startedLink(counter);
        QVERIFY(waitForState(*link, State::Unreachable));
        QVERIFY2(!link->status().reason.isEmpty(), "the tooltip says why");
        QCOMPARE(link->status().pending, 60);
        QCOMPARE(link->status().text(), QStringLiteral("总店：无法连接"));

        QVERIFY2(server->start(), qPrintable(server->error()));
        QVERIFY(waitForState(*link, State::Synced));
        QCOMPARE(link->status().text(), QStringLiteral("总店：已同步"));
        verifyAgree(counter, QStringLiteral("东门店"));
    }

    // A history that fails once is given up, and the check-outs after it are booked without
    // it. Once it is back, their records reach the head office too; sent again, as from a
    // history made anew, each stays one record there.
    void aHistoryThatFailsOnceLosesNoRecord()
    {
        QTemporaryDir folder;
        const QString history = QDir(folder.path()).filePath(History::fileName());
        {
            BranchCounter counter(folder.path());
            QVERIFY(counter.open());
            QVERIFY(counter.book(1, 2));
            sendAll(counter);
        }
        test::alterClosedFile(history, "CREATE TRIGGER refuse BEFORE INSERT ON log "
                                       "BEGIN SELECT RAISE(ABORT, 'refused'); END");
        {
            BranchCounter counter(folder.path());
            QVERIFY(counter.open());
            QVERIFY(counter.book(3, 3));
            QVERIFY(!counter.stores().history().isOpen());
        }
        test::alterClosedFile(history, "DROP TRIGGER refuse");
        {
            BranchCounter counter(folder.path());
            QVERIFY(counter.open());
            sendAll(counter);
            QCOMPARE(counter.stores().ledger().count(), 5);
            verifyAgree(counter, QStringLiteral("东门店"));
        }
        QVERIFY(QFile::rename(history, history + QStringLiteral(".old")));
        BranchCounter counter(folder.path());
        QVERIFY(counter.open());
        QCOMPARE(counter.outbox().pendingCount(), 5);
        sendAll(counter);
        verifyRecordsAgree(counter, QStringLiteral("东门店"));
    }

    // The server dies by SIGKILL while a batch's transaction is open (held at the log's
    // table by a lock, after its records went in); once the server is back the batch
    // arrives whole, once.
    void theServerIsKilledInsideABatch()
    {
        QTemporaryDir folder;
        BranchCounter counter(folder.path());
        QVERIFY(counter.open());
        QVERIFY(counter.book(1, 40));
        PgConnection blocker;
        QVERIFY(blocker.connect(server->superuserConnection("quorvel"), Patience));
        QVERIFY(
            blocker.exec("BEGIN; LOCK TABLE quorvel.audit_log IN ACCESS EXCLUSIVE MODE", Patience)
                .ok());
        const auto link = startedLink(counter, 25);
        QTRY_VERIFY_WITH_TIMEOUT(
            count("SELECT count(*) FROM pg_stat_activity WHERE application_name = 'quorvel' "
                  "AND wait_event_type = 'Lock'") == 1,
            PatienceMs);
        QVERIFY2(server->kill9(), qPrintable(server->error()));
        QVERIFY2(server->start(), qPrintable(server->error()));
        QVERIFY(waitForState(*link, State::Synced));
        verifyAgree(counter, QStringLiteral("东门店"));
    }

    // The counter is killed with SIGKILL again and again while it sends, each time at a
    // point the head office's own count of its rows chose; each start books more and sends
    // on. At the end every fact is in the head office once.
    void theCounterIsKilledWhileSending()
    {
        const test::CrashSeed seed;
        QVERIFY(seed.valid());
        QRandomGenerator random(seed.value());
        QTemporaryDir folder;
        const QString connection = connectionFor("东门店");
        constexpr int Kills = 100;
        constexpr int EachStart = 3; // check-outs booked at each start: six facts
        const auto childArguments = [&](int start, bool finish) {
            QStringList arguments{folder.path(), QString::number(start * EachStart + 1),
                                  QString::number(EachStart), QStringLiteral("东门店"), connection};
            if (finish)
                arguments.append(QStringLiteral("finish"));
            return arguments;
        };
        qint64 arrived = 0;
        for (int kill = 0; kill < Kills; ++kill) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QStringLiteral(HEADOFFICE_CHILD_PATH), childArguments(kill, false));
            QVERIFY(child.waitForStarted(PatienceMs));
            QByteArray output; // the macro reads its condition more than once
            QTRY_VERIFY_WITH_TIMEOUT((output += child.readAllStandardOutput()).contains("booked") ||
                                         child.state() == QProcess::NotRunning,
                                     PatienceMs);
            QCOMPARE(child.state(), QProcess::Running);
            // Killed once the head office holds a number of rows of this branch somewhere
            // between what it held and all there is to send.
            const qint64 all = 2LL * EachStart * (kill + 1);
            const qint64 until = arrived + random.bounded(all - arrived + 1);
            QTRY_VERIFY_WITH_TIMEOUT(
                (arrived = count("SELECT (SELECT count(*) FROM quorvel.ledger_records) + "
                                 "(SELECT count(*) FROM quorvel.audit_log)")) >= until,
                PatienceMs);
            child.kill();
            QVERIFY(child.waitForFinished(PatienceMs));
        }
        QProcess last;
        last.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        last.start(QStringLiteral(HEADOFFICE_CHILD_PATH), childArguments(Kills, true));
        QVERIFY(last.waitForFinished(PatienceMs));
        QCOMPARE(last.exitCode(), 0);

        BranchCounter counter(folder.path());
        QVERIFY(counter.open());
        QCOMPARE(counter.stores().ledger().count(), EachStart * (Kills + 1));
        verifyAgree(counter, QStringLiteral("东门店"));
    }

    // The network falls silent while the counter sends: the sender waits on its own
    // thread, the counter books and ticks on with every check-out counted as waiting, and
    // once the network is back every fact arrives once.
    void aSilentNetworkHoldsUpNoTick()
    {
        test::StallingProxy proxy(server->port());
        QVERIFY(proxy.isListening());
        QTemporaryDir folder;
        BranchCounter counter(folder.path());
        QVERIFY(counter.open());
        QVERIFY(counter.book(1, 20));
        SenderTiming timing = quickTiming();
        // Longer than the test waits for anything: the sender stays stuck in its statement
        // for the whole silence, never giving up and trying again.
        timing.patience = std::chrono::milliseconds(2 * PatienceMs);
        HeadOfficeLink link(
            counter.outbox(),
            HeadOfficeSettings{QStringLiteral("东门店"), connectionFor("东门店", proxy.port())},
            timing, 10);
        link.start();
        QVERIFY(waitForState(link, State::Synced));
        QVERIFY(count("SELECT count(*) FROM quorvel.ledger_records") > 0);
        proxy.stall();

        // The tick as the main window runs it, with a new check-out booked at each: the
        // first one's batch is caught by the silence. A counter that waited for the network
        // would tick no more.
        QTimer tick;
        tick.setInterval(3000);
        QList<bool> silent;
        QList<qint64> waiting; // what the panel counts after each tick
        int booked = 100;
        connect(&tick, &QTimer::timeout, this, [&] {
            silent.append(proxy.isStalled());
            QVERIFY(counter.book(booked++, 1));
            link.wake();
            waiting.append(link.status().pending);
        });
        tick.start();
        QTRY_VERIFY_WITH_TIMEOUT(waiting.size() == 3, PatienceMs);
        tick.stop();
        QCOMPARE(silent, (QList<bool>{true, true, true}));
        // Each check-out and its log entry are counted at once, and the sender has not given up.
        QCOMPARE(waiting, (QList<qint64>{2, 4, 6}));
        QCOMPARE(link.status().state, State::Pending);
        // Nothing booked during the silence got through.
        QCOMPARE(count("SELECT count(*) FROM quorvel.ledger_records WHERE checked_out_at >= '" +
                       BranchCounter::record(100).date.toString(u"yyyy-MM-dd HH:mm:ss").toLatin1() +
                       "'"),
                 0);
        QVERIFY(link.status().pending >= 2 * waiting.size());

        proxy.resume();
        proxy.dropAll(); // the stuck statement's connection is dropped, as a router does
        QVERIFY(waitForState(link, State::Synced));
        verifyAgree(counter, QStringLiteral("东门店"));
    }

    // TLS is never skipped without a word: whatever the string's last character and wherever
    // libpq takes the server from (the string, its service's entry, PGSERVICE's, PGHOST,
    // PGHOSTADDR), a server that declines TLS is never sent the start-up message, with the
    // branch's role and database, in the clear. Only a string or service that chose its own
    // sslmode goes on without TLS.
    void tlsIsNeverSkipped_data()
    {
        QTest::addColumn<QString>("connection");       // "连接"
        QTest::addColumn<QByteArrayList>("variables"); // NAME=value; %2 the services' folder
        QTest::addColumn<bool>("inTheClear");          // chosen by the string or the service
        const QString role = u" dbname=quorvel user=东门店"_s;
        QTest::newRow("a string ending in a backslash")
            << u"host=127.0.0.1 port=%1"_s + role + u" application_name=x\\"_s << QByteArrayList()
            << false;
        QTest::newRow("the host from PGHOST")
            << u"port=%1"_s + role << QByteArrayList{"PGHOST=127.0.0.1"} << false;
        QTest::newRow("the host address from PGHOSTADDR")
            << u"port=%1"_s + role << QByteArrayList{"PGHOSTADDR=127.0.0.1"} << false;
        QTest::newRow("the host from PGSERVICE's entry")
            << role.trimmed() << QByteArrayList{"PGSERVICE=chain"} << false;
        QTest::newRow("the host from the string's service")
            << u"service=chain"_s + role << QByteArrayList() << false;
        QTest::newRow("the system's entry hidden by the user's")
            << u"service=chain"_s + role << QByteArrayList{"PGSYSCONFDIR=%2"} << false;
        QTest::newRow("no TLS, chosen by the string")
            << u"host=127.0.0.1 port=%1 sslmode=disable"_s + role << QByteArrayList() << true;
        QTest::newRow("no TLS, chosen by the service")
            << u"service=clear"_s + role << QByteArrayList() << true;
    }
    void tlsIsNeverSkipped()
    {
        QFETCH(QString, connection);
        QFETCH(QByteArrayList, variables);
        QFETCH(bool, inTheClear);
        test::DecliningServer declining;
        QVERIFY(declining.isListening());
        const QByteArray port = QByteArray::number(declining.port());
        // The user's service file names the declining server; the system's, when the test
        // points libpq there, has an entry of the same name that turns TLS off.
        QTemporaryDir services;
        QFile user(services.filePath(u"user.conf"_s));
        QFile system(services.filePath(u"pg_service.conf"_s));
        QVERIFY(user.open(QIODevice::WriteOnly) && system.open(QIODevice::WriteOnly));
        QVERIFY(user.write("# the chain's head office\n[chain]\nhost=127.0.0.1\nport=" + port +
                           "\n\n[clear]\nhost=127.0.0.1\nport=" + port + "\nsslmode=disable\n") >
                0);
        QVERIFY(system.write("[chain]\nsslmode=disable\n") > 0);
        user.close();
        system.close();
        test::ScopedEnvironment environment;
        environment.set("PGSERVICEFILE", QFile::encodeName(user.fileName()));
        for (const QByteArray& variable : variables) {
            const qsizetype equals = variable.indexOf('=');
            environment.set(
                variable.left(equals),
                variable.mid(equals + 1).replace("%2", QFile::encodeName(services.path())));
        }

        QTemporaryDir folder;
        BranchCounter counter(folder.path());
        QVERIFY(counter.open());
        QVERIFY(counter.book(1, 1));
        const HeadOfficeSettings settings{
            QStringLiteral("东门店"),
            QString(connection).replace(u"%1"_s, QString::number(declining.port()))};
        QCOMPARE(settings.problem(), QString());
        HeadOfficeLink link(counter.outbox(), settings, quickTiming());
        link.start();
        QVERIFY(waitForState(link, State::Unreachable));
        QTRY_VERIFY_WITH_TIMEOUT(declining.connectionsEnded() > 0, PatienceMs);
        if (inTheClear) {
            QVERIFY(declining.startups() > 0);
        } else {
            QCOMPARE(declining.startups(), 0);
            QVERIFY(declining.tlsRequests() > 0);
            QVERIFY2(link.status().reason.contains(u"SSL"), qPrintable(link.status().reason));
        }
        QCOMPARE(counter.outbox().pendingCount(), 2);
    }

    // Should a connection over TCP still come about without TLS where it was required, it
    // is closed before anything is sent on it; through the Unix socket no TLS is needed.
    void aConnectionWithoutTlsIsClosed()
    {
        PgConnectParameters tcp =
            PgConnectionOptions::parse(connectionFor("quorvel_owner").toUtf8()).parameters({});
        tcp.tlsRequired = true;
        PgConnection connection;
        QVERIFY(!connection.connect(tcp, Patience));
        QVERIFY(!connection.isOpen());
        QCOMPARE(connection.error(),
                 QStringLiteral("与服务器的连接没有加密（TLS），已断开。确需不加密的连接时，"
                                "请在连接字符串里写明 sslmode。"));
        tcp.tlsRequired = false;
        QVERIFY2(connection.connect(tcp, Patience), qPrintable(connection.error()));

        PgConnectParameters socket =
            PgConnectionOptions::parse(server->superuserConnection("quorvel")).parameters({});
        socket.tlsRequired = true;
        QVERIFY2(connection.connect(socket, Patience), qPrintable(connection.error()));
        QVERIFY(connection.exec("SELECT 1", Patience).ok());
    }

    // Under verify-full a server whose certificate an unknown authority signed is refused,
    // and nothing is sent; the right authority lets every fact through.
    void aWrongCertificateIsRefused()
    {
        PgServer tlsServer(PgServer::Options{true});
        QVERIFY2(tlsServer.isRunning(), qPrintable(tlsServer.error()));
        QVERIFY(tlsServer.run("CREATE ROLE \"东门店\" LOGIN PASSWORD 'east-secret'"));
        QVERIFY(tlsServer.run("CREATE DATABASE quorvel OWNER \"东门店\""));
        const auto connection = [&](const QString& authority) {
            // No sslmode: the counter's own default, verify-full, is what is tried.
            return QStringLiteral("host=localhost hostaddr=127.0.0.1 port=%1 dbname=quorvel "
                                  "user=东门店 passfile='%2' sslrootcert='%3'")
                .arg(tlsServer.port())
                .arg(headOffice.passwordFile(), authority);
        };
        QTemporaryDir folder;
        BranchCounter counter(folder.path());
        QVERIFY(counter.open());
        QVERIFY(counter.book(1, 5));
        {
            HeadOfficeLink link(
                counter.outbox(),
                HeadOfficeSettings{QStringLiteral("东门店"), connection(tlsServer.wrongCaFile())},
                quickTiming());
            link.start();
            QVERIFY(waitForState(link, State::Unreachable));
            QVERIFY2(link.status().reason.contains(u"certificate"),
                     qPrintable(link.status().reason));
            QCOMPARE(counter.outbox().pendingCount(), 10);
        }
        HeadOfficeLink link(
            counter.outbox(),
            HeadOfficeSettings{QStringLiteral("东门店"), connection(tlsServer.caFile())},
            quickTiming());
        link.start();
        QVERIFY(waitForState(link, State::Synced));
        const auto sent = tlsServer.query("SELECT count(*) FROM quorvel.ledger_records", "quorvel");
        QCOMPARE(sent.value(), (QList<QStringList>{{QStringLiteral("5")}}));
        QCOMPARE(tlsServer
                     .query("SELECT bool_and(ssl) FROM pg_stat_ssl s JOIN pg_stat_activity "
                            "a USING (pid) WHERE a.application_name = 'quorvel'")
                     .value(),
                 (QList<QStringList>{{QStringLiteral("t")}}));
    }
};

QTEST_GUILESS_MAIN(TestHeadOffice)
#include "tst_headoffice.moc"
