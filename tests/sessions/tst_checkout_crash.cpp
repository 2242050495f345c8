#include "CrashSeed.h"
#include "Patience.h"
#include "TestProgramDir.h"
#include "sessions/MachineTable.h"
#include "sessions/MachineTableModel.h"
#include "storage/DatabaseSchemas.h"
#include "storage/RecordDatabases.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>
#include <QThread>

using namespace quorvel;
using namespace Qt::StringLiterals;

namespace {

constexpr int Machines = 4;

// Where each session is after a kill: running in the table, booked in the ledger.
struct Books
{
    QList<int> running;
    QList<int> booked;
};

Books readBooks(const QString& dir)
{
    RecordDatabases databases;
    Books books;
    if (!databases.OpenDatabase(dir + u'/' + TimingDatabaseFileName(), TimingDatabaseAlias(),
                                std::nullopt) ||
        !databases.OpenDatabase(dir + u'/' + LedgerDatabaseFileName(), LedgerDatabaseAlias(),
                                std::nullopt)) {
        qWarning("a database does not open: %s", qPrintable(databases.LastError()));
        return {{-1}, {-1}};
    }
    MachineTableModel table;
    RestoreMachineTable(table, databases, Machines);
    for (const MachineRow& row : table.rows()) {
        if (row.state != SessionState::Idle)
            books.running.append(row.remark.mid(1).toInt());
    }
    std::ignore = databases.SelectDatabase(LedgerDatabaseAlias()); // opened just above
    databases.GoFirstRecord();
    for (int i = 0; i < databases.RecordCount(); ++i, databases.SkipRecords())
        books.booked.append(databases.ReadText(u"管理员"_s).mid(1).toInt());
    return books;
}

// The highest serial the child said it had committed as `what`.
int lastReported(const QByteArray& output, const QByteArray& what)
{
    int last = 0;
    const QByteArray prefix = what + ' ';
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith(prefix))
            last = std::max(last, line.mid(what.size() + 1).toInt());
    }
    return last;
}

} // namespace

// A process killed at any moment while it checks out sessions leaves every session in
// exactly one place: still running, or booked in the ledger; never both, never neither,
// and nothing it reported as committed is lost.
class TestCheckoutCrash : public QObject
{
    Q_OBJECT

private slots:
    void killedCheckoutsBookEverySessionOnce()
    {
        const int kills = qEnvironmentVariableIntValue("QUORVEL_CHECKOUT_KILLS") > 0
                              ? qEnvironmentVariableIntValue("QUORVEL_CHECKOUT_KILLS")
                              : 200;
        test::TestProgramDir dir;
        {
            RecordDatabases databases;
            QVERIFY(databases.CreateDatabase(dir.filePath(TimingDatabaseFileName()),
                                             TimingDatabaseSchema()));
            QVERIFY(databases.CreateDatabase(dir.filePath(LedgerDatabaseFileName()),
                                             LedgerDatabaseSchema()));
            QVERIFY(databases.OpenDatabase(dir.filePath(TimingDatabaseFileName()),
                                           TimingDatabaseAlias(), std::nullopt));
            MachineTableModel table;
            QVERIFY(ResetMachineRecords(table, databases, Machines));
        }

        const test::CrashSeed seed;
        QVERIFY(seed.valid());
        QRandomGenerator random(seed.value());
        int started = 0;
        int booked = 0;
        for (int kill = 0; kill < kills; ++kill) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QStringLiteral(CHECKOUT_CHILD_PATH), {dir.path()});
            QVERIFY(child.waitForStarted());
            while (!child.canReadLine())
                QVERIFY2(child.waitForReadyRead(test::PatienceMs), "the child never got ready");
            QCOMPARE(child.readLine(), QByteArray("ready\n"));

            QThread::msleep(random.bounded(60));
            QCOMPARE(child.state(), QProcess::Running);
            child.kill();
            QVERIFY(child.waitForFinished(test::PatienceMs));
            const QByteArray output = child.readAllStandardOutput();
            started = std::max(started, lastReported(output, "started"));
            booked = std::max(booked, lastReported(output, "booked"));

            const Books books = readBooks(dir.path());
            const QSet<int> running(books.running.cbegin(), books.running.cend());
            const QSet<int> inLedger(books.booked.cbegin(), books.booked.cend());
            QCOMPARE(inLedger.size(), books.booked.size()); // booked once
            QVERIFY2(!running.intersects(inLedger),
                     qPrintable(u"kill %1: a session both running and booked"_s.arg(kill)));
            // Sessions are numbered from 1 without gaps: each one is somewhere.
            const QSet<int> everywhere = running + inLedger;
            const int highest = everywhere.isEmpty()
                                    ? 0
                                    : *std::max_element(everywhere.cbegin(), everywhere.cend());
            QCOMPARE(everywhere.size(), highest);
            QVERIFY2(highest >= started, "a started session was lost");
            QVERIFY2(books.booked.isEmpty() ||
                         *std::max_element(books.booked.cbegin(), books.booked.cend()) >= booked,
                     "a booked session was lost");
            for (int serial = 1; serial <= booked; ++serial)
                QVERIFY2(inLedger.contains(serial) || serial > highest,
                         qPrintable(u"session %1 was booked and is not"_s.arg(serial)));
        }
        qInfo("%d kills, %d sessions started, %d booked", kills, started, booked);
        QVERIFY(booked > 0);
    }
};

QTEST_GUILESS_MAIN(TestCheckoutCrash)
#include "tst_checkout_crash.moc"
