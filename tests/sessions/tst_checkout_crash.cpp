/*
 * Runs a separate checkout program again and again, kills it after a random delay, and after each
 * kill reads the databases back to check where every session serial ended up. readBooks opens the
 * stores and collects serials from the restored machine rows, the ledger and, when the timing
 * table is declined, from the history's log entries and outgoing facts. lastReported scans the
 * child's standard output for the highest serial it reported under a keyword. The test keeps the
 * highest "started" and "booked" serials seen over all kills and holds every later kill's books to
 * them. Two data rows run the whole loop with the timing table open and with it declined.
 */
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
#include <algorithm>

using namespace quorvel;
using namespace Qt::StringLiterals;

namespace {

// Used both to reset the records in setup and to restore the table in readBooks, so the restored
// rows cover the records that were reset.
constexpr int Machines = 4;

// Where each session is after a kill: running in the table, booked in the ledger; with a
// declined table, its log entry and its fact for the head office in the history.
struct Books
{
    QList<int> running;
    QList<int> booked;
    QList<int> logged;
    QList<int> queued;
};

// Drops the first character of the tag and parses the rest, so "s17" gives 17; text that does not
// parse gives 0, because QString::toInt returns 0 on failure.
int serialOf(const QString& tag)
{
    return tag.mid(1).toInt();
}

// With declined, declineTiming is called before any open, the timing file is not opened and the
// history is opened instead. Any open or read failure returns four lists each holding -1; the
// test's checks then fail, since a set {-1} has size 1 while its highest value is -1.
Books readBooks(const QString& dir, bool declined)
{
    RecordStores stores;
    Books books;
    if (declined)
        stores.declineTiming();
    if ((!declined && !stores.openTiming(dir + u'/' + TimingTable::fileName(), {})) ||
        !stores.openLedger(dir + u'/' + Ledger::fileName(), {}) ||
        (declined && !stores.openHistory(dir + u'/' + History::fileName(), {}))) {
        qWarning("a database does not open: %s", qPrintable(stores.lastError()));
        return {{-1}, {-1}, {-1}, {-1}};
    }
    MachineTableModel table;
    // A row counts as running whenever its state is not Idle, and its serial is parsed from the
    // row's remark.
    RestoreMachineTable(table, stores.timing(), Machines);
    for (const MachineRow& row : table.rows()) {
        if (row.state != SessionState::Idle)
            books.running.append(serialOf(row.remark));
    }
    // Duplicates are kept in the list on purpose, so the test can detect a double booking by
    // comparing the list size with the size of its set.
    if (!stores.ledger().readAll([&](const Ledger::Row& record) {
            books.booked.append(serialOf(QString::fromUtf8(record.operatorName().toByteArray())));
        }))
        return {{-1}, {-1}, {-1}, {-1}};
    if (!declined)
        return books;
    // Reads log entries dated between 2000 and 2100, and asks for up to a million of the oldest
    // facts, so in practice the whole outbox is read.
    const auto entries = stores.history().reports().entries(QDate(2000, 1, 1), QDate(2100, 1, 1));
    const auto facts = stores.history().outbox().oldest(1000000);
    if (!entries || !facts)
        return {{-1}, {-1}, {-1}, {-1}};
    for (const LoggedEntry& logged : *entries)
        books.logged.append(serialOf(logged.entry.operatorName));
    for (const OutgoingFact& fact : *facts) {
        // Only Record facts are compared with the ledger; facts of any other kind are skipped.
        if (fact.kind == OutgoingFact::Kind::Record)
            books.queued.append(serialOf(fact.operatorName));
    }
    return books;
}

// Takes its argument by value and sorts that copy, so two lists can be compared as multisets
// without regard to order.
QList<int> sorted(QList<int> serials)
{
    std::sort(serials.begin(), serials.end());
    return serials;
}

// The highest serial the child said it had committed as `what`.
int lastReported(const QByteArray& output, const QByteArray& what)
{
    // Matches lines such as "booked 12" and keeps the maximum; for "started 3\nbooked 2\nstarted
    // 4" and "started" the result is 4. It returns 0 when no line matches.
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
// and nothing it reported as committed is lost. With the timing table declined, a record
// booked has its log entry and its fact, and one not booked has neither.
class TestCheckoutCrash : public QObject
{
    Q_OBJECT

private slots:
    void killedCheckoutsBookEverySessionOnce_data()
    {
        QTest::addColumn<bool>("declined");
        QTest::newRow("timing table open") << false;
        QTest::newRow("timing table declined") << true;
    }
    void killedCheckoutsBookEverySessionOnce()
    {
        QFETCH(bool, declined);
        // A positive QUORVEL_CHECKOUT_KILLS overrides the default of 200 kills.
        const int kills = qEnvironmentVariableIntValue("QUORVEL_CHECKOUT_KILLS") > 0
                              ? qEnvironmentVariableIntValue("QUORVEL_CHECKOUT_KILLS")
                              : 200;
        // The stores in the inner scope are destroyed before the first child starts. The timing
        // file is created and reset only when the table is not declined.
        test::TestProgramDir dir;
        {
            RecordStores stores;
            QVERIFY(stores.createLedger(dir.filePath(Ledger::fileName()), {}));
            if (!declined) {
                QVERIFY(stores.createTiming(dir.filePath(TimingTable::fileName()), {}));
                QVERIFY(stores.openTiming(dir.filePath(TimingTable::fileName()), {}));
                MachineTableModel table;
                QVERIFY(ResetMachineRecords(table, stores.timing(), Machines));
            }
        }
        QStringList arguments{dir.path()};
        if (declined)
            arguments.append(QStringLiteral("declined"));

        // The kill delays come from a generator seeded with the CrashSeed value, so a given seed
        // yields the same sequence of delays.
        const test::CrashSeed seed;
        QVERIFY(seed.valid());
        QRandomGenerator random(seed.value());
        int started = 0;
        int booked = 0;
        for (int kill = 0; kill < kills; ++kill) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QStringLiteral(CHECKOUT_CHILD_PATH), arguments);
            QVERIFY(child.waitForStarted());
            // Each wait is bounded by PatienceMs, and the first line must be exactly "ready\n"
            // before the delay starts.
            while (!child.canReadLine())
                QVERIFY2(child.waitForReadyRead(test::PatienceMs), "the child never got ready");
            QCOMPARE(child.readLine(), QByteArray("ready\n"));

            // A delay of 0 to 59 ms, then a check that the child is still running, so the kill
            // lands while the child is at work rather than after it has exited.
            QThread::msleep(random.bounded(60));
            QCOMPARE(child.state(), QProcess::Running);
            child.kill();
            QVERIFY(child.waitForFinished(test::PatienceMs));
            const QByteArray output = child.readAllStandardOutput();
            // These are maxima over all kills, so a serial reported in an earlier run must still
            // be accounted for after every later kill.
            started = std::max(started, lastReported(output, "started"));
            booked = std::max(booked, lastReported(output, "booked"));

            const Books books = readBooks(dir.path(), declined);
            const QSet<int> running(books.running.cbegin(), books.running.cend());
            const QSet<int> inLedger(books.booked.cbegin(), books.booked.cend());
            // The set's size equals the list's size only when no serial is booked twice.
            QCOMPARE(inLedger.size(), books.booked.size()); // booked once
            QVERIFY2(!running.intersects(inLedger),
                     qPrintable(u"kill %1: a session both running and booked"_s.arg(kill)));
            // Sessions are numbered from 1 without gaps: each one is somewhere.
            const QSet<int> everywhere = running + inLedger;
            // Example: running {4} and ledger {1,2,3} give everywhere {1,2,3,4} with highest 4 and
            // size 4, which passes; a missing 2 would leave a size of 3.
            const int highest = everywhere.isEmpty()
                                    ? 0
                                    : *std::max_element(everywhere.cbegin(), everywhere.cend());
            QCOMPARE(everywhere.size(), highest);
            // Every serial the child reported as started must be at most the highest serial found
            // in either place.
            QVERIFY2(highest >= started, "a started session was lost");
            QVERIFY2(books.booked.isEmpty() ||
                         *std::max_element(books.booked.cbegin(), books.booked.cend()) >= booked,
                     "a booked session was lost");
            // Every serial up to the highest reported as booked must be in the ledger, except
            // serials above the highest one found anywhere.
            for (int serial = 1; serial <= booked; ++serial)
                QVERIFY2(inLedger.contains(serial) || serial > highest,
                         qPrintable(u"session %1 was booked and is not"_s.arg(serial)));
            // Each booked record needs exactly one log entry and exactly one Record fact, compared
            // as sorted lists.
            if (declined) {
                QVERIFY2(sorted(books.logged) == sorted(books.booked),
                         qPrintable(u"kill %1: a record and its entry apart"_s.arg(kill)));
                QVERIFY2(sorted(books.queued) == sorted(books.booked),
                         qPrintable(u"kill %1: a record and its fact apart"_s.arg(kill)));
            }
        }
        qInfo("%d kills, %d sessions started, %d booked", kills, started, booked);
        QVERIFY(booked > 0);
    }
};

QTEST_GUILESS_MAIN(TestCheckoutCrash)
#include "tst_checkout_crash.moc"
