// The head office of a chain against a real PostgreSQL server: the settings that name it,
// the tables the program makes, what a branch's role may do, and the faults a chain meets —
// a server down or killed, a counter killed while it sends, a network that falls silent, a
// server with the wrong certificate. After each, every fact is in the head office once and
// the counter's own books agree.
#include "BranchCounter.h"
#include "ChainHeadOffice.h"
#include "CrashSeed.h"
#include "Patience.h"
#include "PgServer.h"
#include "StallingProxy.h"
#include "TestProgramDir.h"
#include "headoffice/BranchReport.h"
#include "headoffice/FactUpload.h"
#include "headoffice/HeadOfficeLink.h"
#include "headoffice/HeadOfficeSchema.h"
#include "platform/Gbk.h"
#include "storage/SettingsFile.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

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
        const auto entries =
            counter.stores().history().entries(QDate(2000, 1, 1), QDate(2100, 1, 1));
        QVERIFY(entries);
        QCOMPARE(count("SELECT count(*) FROM quorvel.audit_log" + where), entries->size());
        QCOMPARE(count("SELECT count(DISTINCT number) FROM quorvel.audit_log" + where),
                 entries->size());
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
        return {QStringLiteral("东门店"), connectionFor("东门店")};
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
        QTest::addColumn<QString>("conninfo"); // a part of what libpq is given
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
            << "sslmode='verify-full'"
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
                               << "chain?sslmode=verify-full&"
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
            const QString given = QString::fromUtf8(settings->conninfo());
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
                            .arg(row.branch, row.takings.label)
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
            return row.branch == u"东门店" && row.takings.label == u"2026-12";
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
            HeadOfficeLink link(counter.outbox(), east(), quickTiming(), 8);
            link.start();
            QVERIFY2(waitForSettled(link, counter, u"总店：拒收 2 条"_s),
                     qPrintable(link.status().text()));
            QVERIFY2(link.status().reason.contains(reason), qPrintable(link.status().reason));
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
            HeadOfficeLink link(counter.outbox(), east(), quickTiming(), 8);
            link.start();
            QVERIFY2(waitForSettled(link, counter, u"总店：拒收 2 条"_s),
                     qPrintable(link.status().text()));
            QVERIFY2(link.status().reason.contains(reason), qPrintable(link.status().reason));
            QCOMPARE(count("SELECT count(*) FROM quorvel.ledger_records"), arriving.size());
        }
        QVERIFY2(server->run(std::exchange(undo, {}), "quorvel"), qPrintable(server->lastError()));
        BranchCounter counter(folder.path());
        QVERIFY(counter.open());
        HeadOfficeLink link(counter.outbox(), east(), quickTiming(), 8);
        link.start();
        QVERIFY2(waitForSettled(link, counter, u"总店：已同步"_s),
                 qPrintable(link.status().text()));
        QCOMPARE(link.status().reason, QString());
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
        HeadOfficeLink link(counter.outbox(), east(), quickTiming());
        link.start();
        QVERIFY2(waitForSettled(link, counter, u"总店：拒收 2 条"_s),
                 qPrintable(link.status().text()));
        QCOMPARE(
            link.status().reason,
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
        HeadOfficeLink link(counter.outbox(), east(), quickTiming());
        link.start();
        QVERIFY(waitForState(link, State::Unreachable));
        QVERIFY2(link.status().reason.startsWith(u"总店拒绝了本店的数据："_s),
                 qPrintable(link.status().reason));
        QCOMPARE(counter.outbox().pendingCount(), 10);
        QVERIFY2(server->run(std::exchange(undo, {}), "quorvel"), qPrintable(server->lastError()));
        QVERIFY(waitForState(link, State::Synced));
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
        HeadOfficeLink link(counter.outbox(), east(), quickTiming());
        link.start();
        QVERIFY(waitForState(link, State::Synced));
        counter.stores().closeAll();
        link.wake();
        QCOMPARE(link.status().text(), u"总店：待发送数不明"_s);
        QVERIFY(!link.status().reason.isEmpty());
        QVERIFY(counter.open());
        link.wake();
        QCOMPARE(link.status().text(), u"总店：已同步"_s);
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
        HeadOfficeLink link(counter.outbox(),
                            HeadOfficeSettings{QStringLiteral("东门店"), connectionFor("东门店")},
                            quickTiming());
        link.start();
        QVERIFY(waitForState(link, State::Unreachable));
        QVERIFY2(!link.status().reason.isEmpty(), "the tooltip says why");
        QCOMPARE(link.status().pending, 60);
        QCOMPARE(link.status().text(), QStringLiteral("总店：无法连接"));

        QVERIFY2(server->start(), qPrintable(server->error()));
        QVERIFY(waitForState(link, State::Synced));
        QCOMPARE(link.status().text(), QStringLiteral("总店：已同步"));
        verifyAgree(counter, QStringLiteral("东门店"));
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
        HeadOfficeLink link(counter.outbox(),
                            HeadOfficeSettings{QStringLiteral("东门店"), connectionFor("东门店")},
                            quickTiming(), 25);
        link.start();
        QTRY_VERIFY_WITH_TIMEOUT(
            count("SELECT count(*) FROM pg_stat_activity WHERE application_name = 'quorvel' "
                  "AND wait_event_type = 'Lock'") == 1,
            PatienceMs);
        QVERIFY2(server->kill9(), qPrintable(server->error()));
        QVERIFY2(server->start(), qPrintable(server->error()));
        QVERIFY(waitForState(link, State::Synced));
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
