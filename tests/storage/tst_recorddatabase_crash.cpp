#include "CrashSeed.h"
#include "Patience.h"
#include "TestProgramDir.h"
#include "storage/DatabaseSchemas.h"
#include "storage/RecordDatabases.h"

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

// The generation every field of the file holds, or -1 (with a failed check) when they differ.
int uniformGeneration(RecordDatabases& databases)
{
    const QList<FieldDefinition>& schema = TimingDatabaseSchema();
    databases.GoFirstRecord();
    const QString first = databases.readText(schema.first().name);
    for (int record = 0; record < MachineCount; ++record) {
        for (const FieldDefinition& field : schema) {
            const QString value = databases.readText(field.name);
            if (value != first) {
                qWarning("record %d, field %s: %s where record 1 has %s", record + 1,
                         qPrintable(field.name), qPrintable(value), qPrintable(first));
                return -1;
            }
        }
        databases.SkipRecords();
    }
    return first.mid(1).toInt();
}

} // namespace

// A process killed at any moment of a table rewrite leaves a file that opens and holds
// either the whole old or the whole new table.
class TestRecordDatabaseCrash : public QObject
{
    Q_OBJECT

private slots:
    void killedRewritesLeaveAWholeTable()
    {
        test::TestProgramDir dir;
        const QString path = dir.filePath(TimingDatabaseFileName());
        {
            RecordDatabases databases;
            QVERIFY(databases.CreateDatabase(path, TimingDatabaseSchema()));
            QVERIFY(databases.OpenDatabase(path, TimingDatabaseAlias(), std::nullopt));
            QVERIFY(databases.SetDatabasePassPhrase(passPhrase()));
            RecordDatabases::Batch batch = databases.startBatch();
            for (int record = 0; record < MachineCount; ++record) {
                QVERIFY(databases.AppendBlankRecord());
                for (const FieldDefinition& field : TimingDatabaseSchema())
                    QVERIFY(databases.WriteField(field.name, u"g0"_s));
            }
            QVERIFY(batch.commit());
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

            RecordDatabases databases;
            QVERIFY2(databases.OpenDatabase(path, TimingDatabaseAlias(), passPhrase()),
                     qPrintable(databases.lastError()));
            QCOMPARE(databases.RecordCount(), MachineCount);
            const int generation = uniformGeneration(databases);
            QVERIFY(generation >= 0);
            // A committed rewrite is never lost: neither one the child said it committed
            // nor one an earlier look at the file found.
            QVERIFY2(
                generation >= reported,
                qPrintable(u"generation %1 on file, %2 committed"_s.arg(generation).arg(reported)));
            QVERIFY(generation >= lastGeneration);
            lastGeneration = generation;
        }
        qInfo("%d kills, %d inside a batch, %d rewrites committed", Kills, killsInsideABatch,
              lastGeneration);
        QVERIFY(lastGeneration > 0);
        QVERIFY(killsInsideABatch > 0);
    }
};

QTEST_GUILESS_MAIN(TestRecordDatabaseCrash)
#include "tst_recorddatabase_crash.moc"
