#include "TestProgramDir.h"
#include "platform/AtomicFile.h"

#include <QDir>
#include <QTest>

using namespace quorvel;

class TestAtomicFile : public QObject
{
    Q_OBJECT

private slots:
    void replacesTheWholeFileAndLeavesNoTemporary()
    {
        test::TestProgramDir dir;
        QVERIFY(dir.writeFile(QStringLiteral("mine.ini"), QByteArray(4096, 'x')));
        QVERIFY(writeFileAtomically(dir.filePath(QStringLiteral("mine.ini")), "short"));
        QCOMPARE(dir.readFile(QStringLiteral("mine.ini")), QByteArray("short"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("mine.ini")});
    }

    void failsWithoutTouchingAnythingWhenTheDirectoryIsMissing()
    {
        test::TestProgramDir dir;
        QVERIFY(!writeFileAtomically(dir.filePath(QStringLiteral("nowhere/mine.ini")), "x"));
        QVERIFY(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAtomicFile)
#include "tst_atomicfile.moc"
