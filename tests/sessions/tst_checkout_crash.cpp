#include "CrashSeed.h"
#include "Patience.h"
#include "TestProgramDir.h"
#include "sessions/MachineTable.h"
#include "sessions/MachineTableModel.h"
#include "storage/DatabaseSchemas.h"
#include "storage/RecordStores.h"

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
    RecordStores stores;
    Books books;
    if (!stores.openTiming(dir + u'/' + TimingTable::fileName(), {}) ||
        !stores.openLedger(dir + u'/' + Ledger::fileName(), {})) {
        qWarning("a database does not open: %s", qPrintable(stores.lastError()));
        return {{-1}, {-1}};
    }
    MachineTableModel table;
    RestoreMachineTable(table, stores.timing(), Machines);
    for (const MachineRow& row : table.rows()) {
        if (row.state != SessionState::Idle)
            books.running.append(row.remark.mid(1).toInt());
    }
    if (!stores.ledger().readAll([&](const Ledger::Row& record) {
            books.booked.append(
                QString::fromUtf8(record.operatorName().toByteArray()).mid(1).toInt());
        }))
        return {{-1}, {-1}};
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
            RecordStores stores;
            QVERIFY(stores.createTiming(dir.filePath(TimingTable::fileName()), {}));
            QVERIFY(stores.createLedger(dir.filePath(Ledger::fileName()), {}));
            QVERIFY(stores.openTiming(dir.filePath(TimingTable::fileName()), {}));
            MachineTableModel table;
            QVERIFY(ResetMachineRecords(table, stores.timing(), Machines));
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
