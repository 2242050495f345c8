#include "CrashSeed.h"
#include "Patience.h"
#include "TestKeyLimits.h"
#include "TestProgramDir.h"
#include "storage/DatabaseSchemas.h"
#include "storage/RecordDatabases.h"
#include "storage/RecordStores.h"

#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <algorithm>
#include <map>
#include <numeric>

using namespace quorvel;
using namespace Qt::StringLiterals;
using quorvel::test::QuickDatabaseKeyIterations;
using quorvel::test::TestPassPhrase;

namespace {

// The amounts of record n in ten-thousandths of a yuan, as the child books them.
qint64 amountUnits(qint64 serial)
{
    return (serial % 97 + 1) * 1000;
}

qint64 chargedUnits(qint64 serial)
{
    return (serial % 13 + 1) * 5000;
}

qint64 serialOf(const QString& tag)
{
    return tag.startsWith(u's') ? tag.mid(1).toLongLong() : -1;
}

// What the child said it had committed before it was killed.
struct Reported
{
    qint64 booked = 0;
    qint64 collected = 0;
};

// The highest serial booked and shift collected in the child's output.
Reported reportedIn(const QByteArray& output)
{
    Reported reported;
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith("booked "))
            reported.booked = std::max(reported.booked, line.mid(7).toLongLong());
        else if (line.startsWith("collected "))
            reported.collected = std::max(reported.collected, line.mid(10).toLongLong());
    }
    return reported;
}

// An archived record: its serial, its shift and its amounts as the history counted them.
struct Archived
{
    qint64 serial = 0;
    qint64 shift = 0;
    qint64 amount = 0;
    qint64 charged = 0;
};

// What the three files hold after a kill, opened as the next start opens them.
struct Books
{
    QList<qint64> ledger; // serials, in booking order
    QList<Archived> archived;
    QList<Shift> shifts;
    QList<LoggedEntry> entries;
    ChainCheck chain;
};

bool readBooks(const QString& dir, Books& books)
{
    {
        RecordStores stores(QuickDatabaseKeyIterations);
        if (!stores.openTiming(dir + u'/' + TimingTable::fileName(), TestPassPhrase) ||
            !stores.openLedger(dir + u'/' + Ledger::fileName(), TestPassPhrase) ||
            !stores.openHistory(dir + u'/' + History::fileName(), TestPassPhrase)) {
            qWarning("the files do not open: %s", qPrintable(stores.lastError()));
            return false;
        }
        bool amountsRight = true;
        const bool read =
            stores.ledger()
                .readAll([&](const Ledger::Row& record) {
                    const qint64 serial =
                        serialOf(QString::fromUtf8(record.operatorName().toByteArray()));
                    books.ledger.append(serial);
                    amountsRight =
                        amountsRight &&
                        MoneySum::tenThousandthsOf(record.amount().value) == amountUnits(serial) &&
                        MoneySum::tenThousandthsOf(record.actualCharge().value) ==
                            chargedUnits(serial);
                })
                .ok();
        if (!read || !amountsRight) {
            qWarning("the ledger %s", read ? "holds wrong amounts" : "cannot be read");
            return false;
        }
        const QDate first(2000, 1, 1);
        const QDate last(2100, 1, 1);
        const auto shifts = stores.history().reports().shifts(first, last);
        const auto entries = stores.history().reports().entries(first, last);
        if (!shifts || !entries) {
            qWarning("the history cannot be read: %s", qPrintable(stores.lastError()));
            return false;
        }
        books.shifts = *shifts;
        books.entries = *entries;
        books.chain = stores.history().auditLog().checkChain();
    }
    // The archive itself, which no report lists record by record.
    RecordDatabases history(QuickDatabaseKeyIterations);
    if (!history.OpenDatabase(dir + u'/' + History::fileName(), HistoryDatabaseAlias(),
                              TestPassPhrase) ||
        !history.readAllRecords(
            HistoryDatabaseAlias(), {u"管理员"_s, u"班次"_s, u"金额万分数"_s, u"实收万分数"_s},
            [&](const RecordDatabases::RecordRow& row) {
                books.archived.append({serialOf(row.text(0)), qint64(row.single(1)),
                                       qint64(row.single(2)), qint64(row.single(3))});
                return true;
            })) {
        qWarning("the archive cannot be read: %s", qPrintable(history.lastError()));
        return false;
    }
    return true;
}

// The invariant of the files after any kill: every record booked is once in the ledger or
// once in the history; each shift holds the records of one collection, counted and added
// up exactly; the shifts are numbered without gaps; the log has one entry per record and
// per shift, its chain intact; nothing the child reported committed is lost. Gives the
// serial to book next.
qint64 checkBooks(const QString& dir, const Reported& reported, qint64 kill)
{
    Books books;
    if (!readBooks(dir, books)) {
        QTest::qFail(qPrintable(u"kill %1: the files cannot be read"_s.arg(kill)), __FILE__,
                     __LINE__);
        return 0;
    }
    const auto check = [kill](bool holds, const QString& what) {
        if (!holds)
            QTest::qFail(qPrintable(u"kill %1: %2"_s.arg(kill).arg(what)), __FILE__, __LINE__);
        return holds;
    };

    // Serials are booked from 1 without gaps: each one is in exactly one place.
    std::map<qint64, int> places;
    for (const Archived& record : books.archived)
        ++places[record.serial];
    for (const qint64 serial : std::as_const(books.ledger))
        ++places[serial];
    const qint64 highest = places.empty() ? 0 : places.rbegin()->first;
    if (!check(places.empty() || places.begin()->first == 1, u"record 1 is missing"_s) ||
        !check(qint64(places.size()) == highest, u"a booked record is missing"_s) ||
        !check(highest >= reported.booked,
               u"record %1 was booked and is not on file"_s.arg(reported.booked)))
        return 0;
    for (const auto& [serial, count] : places) {
        if (!check(count == 1, u"record %1 is on file %2 times"_s.arg(serial).arg(count)))
            return 0;
    }
    // A collection takes the whole ledger: what stays was booked after it.
    if (!books.archived.isEmpty() && !books.ledger.isEmpty() &&
        !check(books.ledger.first() > books.archived.last().serial,
               u"the ledger holds a record older than an archived one"_s))
        return 0;

    // Shift n holds the records booked between collections n - 1 and n, and says so.
    const qint64 shiftCount = books.shifts.size();
    if (!check(shiftCount >= reported.collected,
               u"shift %1 was collected and is not on file"_s.arg(reported.collected)))
        return 0;
    struct Sums
    {
        qint64 count = 0;
        qint64 amount = 0;
        qint64 charged = 0;
    };
    QList<Sums> sums(shiftCount);
    qint64 previousShift = 1;
    for (const Archived& record : std::as_const(books.archived)) {
        if (!check(record.shift >= previousShift && record.shift <= shiftCount,
                   u"record %1 is under shift %2"_s.arg(record.serial).arg(record.shift)) ||
            !check(record.amount == amountUnits(record.serial) &&
                       record.charged == chargedUnits(record.serial),
                   u"record %1 was counted wrong"_s.arg(record.serial)))
            return 0;
        previousShift = record.shift;
        Sums& shift = sums[record.shift - 1];
        ++shift.count;
        shift.amount += record.amount;
        shift.charged += record.charged;
    }
    for (qint64 number = 1; number <= shiftCount; ++number) {
        const Shift& shift = books.shifts[number - 1];
        const Sums& expected = sums[number - 1];
        if (!check(shift.number == number, u"shift %1 is missing"_s.arg(number)) ||
            !check(shift.recordCount == expected.count && shift.total.exact() &&
                       shift.total == MoneySum::ofTenThousandths(expected.amount) &&
                       shift.actualTotal == MoneySum::ofTenThousandths(expected.charged),
                   u"shift %1 says %2 records, %3, %4 where it holds %5, %6, %7"_s.arg(number)
                       .arg(shift.recordCount)
                       .arg(shift.total.text(), shift.actualTotal.text())
                       .arg(expected.count)
                       .arg(MoneySum::ofTenThousandths(expected.amount).text(),
                            MoneySum::ofTenThousandths(expected.charged).text())))
            return 0;
    }

    // One "下机" entry per record, written with it, and one "收帐" entry per shift.
    QList<qint64> logged;
    qint64 collections = 0;
    for (const LoggedEntry& entry : std::as_const(books.entries)) {
        if (entry.entry.action == u"下机")
            logged.append(serialOf(entry.entry.details));
        else if (entry.entry.action == u"收帐")
            ++collections;
    }
    std::sort(logged.begin(), logged.end());
    QList<qint64> expected(highest);
    std::iota(expected.begin(), expected.end(), qint64(1));
    if (!check(logged == expected, u"the log's check-outs are not the records on file"_s) ||
        !check(collections == shiftCount, u"the log's collections are not the shifts"_s) ||
        !check(books.chain.readable && books.chain.intact, u"the log's chain is broken"_s))
        return 0;
    return highest + 1;
}

} // namespace

// A process killed at any moment while it books check-outs and collects them leaves the
// ledger and the history as one whole: a collection's archive, its shift, its log entry
// and the ledger's deletion reach the files together or not at all.
class TestCollectionCrash : public QObject
{
    Q_OBJECT

private slots:
    void killedCollectionsKeepEveryRecordOnce_data()
    {
        // Where the child waits to be killed: before a change to the files numbered from
        // its start, drawn up to `reach`, counting every change or only a collection's.
        QTest::addColumn<QString>("counted");
        QTest::addColumn<int>("reach");
        QTest::newRow("anywhere") << u"all"_s << 400;
        QTest::newRow("inside a collection") << u"collections"_s << 120;
    }

    void killedCollectionsKeepEveryRecordOnce()
    {
        QFETCH(QString, counted);
        QFETCH(int, reach);
        const int kills = qEnvironmentVariableIntValue("QUORVEL_COLLECTION_KILLS") > 0
                              ? qEnvironmentVariableIntValue("QUORVEL_COLLECTION_KILLS")
                              : 120;
        test::TestProgramDir dir;
        QVERIFY(dir.isValid());
        {
            RecordStores stores(QuickDatabaseKeyIterations);
            QVERIFY(stores.createTiming(dir.filePath(TimingTable::fileName()), TestPassPhrase));
            QVERIFY(stores.createLedger(dir.filePath(Ledger::fileName()), TestPassPhrase));
            QVERIFY(stores.openTiming(dir.filePath(TimingTable::fileName()), TestPassPhrase));
            QVERIFY(stores.openHistory(dir.filePath(History::fileName()), TestPassPhrase));
        }

        const test::CrashSeed seed;
        QVERIFY(seed.valid());
        QRandomGenerator random(seed.value());
        Reported reported;
        qint64 next = 1;
        int killsMidCommit = 0;
        for (int kill = 0; kill < kills; ++kill) {
            const int pauseAt = 1 + random.bounded(reach);
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QStringLiteral(COLLECTION_CHILD_PATH),
                        {dir.path(), QString::number(next), QString::number(random.generate()),
                         counted, QString::number(pauseAt)});
            QVERIFY(child.waitForStarted(test::PatienceMs));
            QByteArray output;
            while (!output.endsWith("paused\n")) {
                if (!child.canReadLine())
                    QVERIFY2(child.waitForReadyRead(test::PatienceMs),
                             qPrintable(u"kill %1: the child never paused"_s.arg(kill)));
                while (child.canReadLine())
                    output += child.readLine();
            }
            child.kill();
            QVERIFY(child.waitForFinished(test::PatienceMs));
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);
            const Reported now = reportedIn(output);
            reported.booked = std::max(reported.booked, now.booked);
            reported.collected = std::max(reported.collected, now.collected);
            // A journal with content: the kill came between a commit's first change and its
            // end, where a recovery has something to roll back or to throw away.
            if (QFileInfo(dir.filePath(Ledger::fileName() + u"-journal"_s)).size() > 0 ||
                QFileInfo(dir.filePath(History::fileName() + u"-journal"_s)).size() > 0)
                ++killsMidCommit;

            next = checkBooks(dir.path(), reported, kill);
            if (QTest::currentTestFailed())
                return;
        }
        qInfo("%d kills, %d in the middle of a commit, %lld records booked, %lld shifts "
              "collected",
              kills, killsMidCommit, static_cast<long long>(next - 1),
              static_cast<long long>(reported.collected));
        QVERIFY(reported.collected > 0);
        QVERIFY(killsMidCommit > 0);
    }
};

QTEST_GUILESS_MAIN(TestCollectionCrash)
#include "tst_collection_crash.moc"
