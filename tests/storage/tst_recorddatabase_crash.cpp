#include "CrashSeed.h"
#include "Patience.h"
#include "TestProgramDir.h"
#include "storage/RecordStores.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

using namespace quorvel;
using namespace Qt::StringLiterals;

namespace {

constexpr int MachineCount = 99;
constexpr int Kills = 24;

QByteArray passPhrase()
{
    return QByteArrayLiteral("Crash-phrase#3");
}

// Every machine with the generation's text in each of its fields.
QList<StoredMachine> generation(int number)
{
    const QString value = u'g' + QString::number(number);
    return QList<StoredMachine>(MachineCount,
                                {value, value, value, value, value, value, value, value, value});
}

// The generation every field of the table holds, or -1 (with a failed check) when they
// differ or the table does not read whole.
int uniformGeneration(const TimingRead& read)
{
    if (!read.complete || read.machines.size() != MachineCount) {
        qWarning("%lld machines read, complete: %d", static_cast<long long>(read.machines.size()),
                 read.complete);
        return -1;
    }
    const QString first = read.machines.first().machine;
    for (qsizetype machine = 0; machine < read.machines.size(); ++machine) {
        const StoredMachine& stored = read.machines[machine];
        for (const QString& value :
             {stored.machine, stored.state, stored.startTime, stored.elapsed, stored.amount,
              stored.limitMinutes, stored.deposit, stored.startDate, stored.remark}) {
            if (value != first) {
                qWarning("machine %lld: %s where machine 1 has %s",
                         static_cast<long long>(machine + 1), qPrintable(value), qPrintable(first));
                return -1;
            }
        }
    }
    return first.mid(1).toInt();
}

} // namespace

// A process killed at any moment of a save of the machine table leaves a file that opens
// and holds either the whole old or the whole new table.
class TestRecordDatabaseCrash : public QObject
{
    Q_OBJECT

private slots:
    void killedRewritesLeaveAWholeTable()
    {
        test::TestProgramDir dir;
        const QString path = dir.filePath(TimingTable::fileName());
        {
            RecordStores stores;
            QVERIFY(stores.createTiming(path, passPhrase()));
            QVERIFY(stores.openTiming(path, passPhrase()));
            QVERIFY(stores.timing().save(generation(0)));
        }

        const test::CrashSeed seed;
        QVERIFY(seed.valid());
        QRandomGenerator random(seed.value());
        int lastGeneration = 0;
        int killsInsideABatch = 0;
        for (int kill = 0; kill < Kills; ++kill) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QStringLiteral(CRASH_CHILD_PATH), {path, QString::fromUtf8(passPhrase())});
            QVERIFY(child.waitForStarted());
            while (!child.canReadLine())
                QVERIFY2(child.waitForReadyRead(test::PatienceMs), "the child never got ready");
            QCOMPARE(child.readLine(), QByteArray("ready\n"));

            QThread::msleep(random.bounded(151));
            QCOMPARE(child.state(), QProcess::Running);
            child.kill();
            QVERIFY(child.waitForFinished(test::PatienceMs));
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);
            int reported = 0;
            for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
                if (line.startsWith("committed "))
                    reported = std::max(reported, line.mid(10).toInt());
            }
            if (QFile::exists(path + u"-journal"_s))
                ++killsInsideABatch;

            RecordStores stores;
            QVERIFY2(stores.openTiming(path, passPhrase()), qPrintable(stores.lastError()));
            const int onFile = uniformGeneration(stores.timing().load());
            QVERIFY(onFile >= 0);
            // A committed rewrite is never lost: neither one the child said it committed
            // nor one an earlier look at the file found.
            QVERIFY2(
                onFile >= reported,
                qPrintable(u"generation %1 on file, %2 committed"_s.arg(onFile).arg(reported)));
            QVERIFY(onFile >= lastGeneration);
            lastGeneration = onFile;
        }
        qInfo("%d kills, %d inside a batch, %d rewrites committed", Kills, killsInsideABatch,
              lastGeneration);
        QVERIFY(lastGeneration > 0);
        QVERIFY(killsInsideABatch > 0);
    }
};

QTEST_GUILESS_MAIN(TestRecordDatabaseCrash)
#include "tst_recorddatabase_crash.moc"
