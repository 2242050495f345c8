#include "TestProgramDir.h"
#include "WithoutWriteAccess.h"
#include "platform/ProgramLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <memory>

using namespace quorvel;
using namespace Qt::StringLiterals;

using Status = ProgramLock::Status;

// The lock of the program directory. Two locks on one file conflict even within one
// process (each open file has its own), so one process can play both copies here; the
// tests of the program's start play them with two.
class TestProgramLock : public QObject
{
    Q_OBJECT

private slots:
    void oneHolderAtATime()
    {
        test::TestProgramDir dir;
        const QString path = dir.filePath(u"quorvel.lock"_s);
        auto first = std::make_unique<ProgramLock>(path);
        QCOMPARE(first->status(), Status::Held);
        QCOMPARE(ProgramLock(path).status(), Status::HeldByAnother);
        first.reset();
        QCOMPARE(ProgramLock(path).status(), Status::Held);
        // The file stays for the next copy: removing it could let two copies hold a lock.
        QVERIFY(QFileInfo(path).isFile());
    }

    // A folder that takes no new file takes no write either: without a lock file the copy
    // runs unlocked, with one made earlier it locks as ever.
    void aReadOnlyFolder_data()
    {
        QTest::addColumn<bool>("lockFileMadeEarlier");
        QTest::newRow("no lock file") << false;
        QTest::newRow("lock file made earlier") << true;
    }
    void aReadOnlyFolder()
    {
        QFETCH(bool, lockFileMadeEarlier);
        const Status status = lockFileMadeEarlier ? Status::Held : Status::FolderReadOnly;
        test::TestProgramDir dir;
        const QString path = dir.filePath(u"quorvel.lock"_s);
        if (lockFileMadeEarlier)
            QCOMPARE(ProgramLock(path).status(), Status::Held);
        const test::WithoutWriteAccess readOnly(dir.path(), dir.path());
        const ProgramLock lock(path);
        QCOMPARE(lock.status(), status);
        if (status == Status::Held)
            QCOMPARE(ProgramLock(path).status(), Status::HeldByAnother);
        QCOMPARE(QFileInfo::exists(path), lockFileMadeEarlier);
    }

    // Something else where the lock file belongs locks nothing, and is left as it is.
    void somethingElseInItsPlace_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("a folder") << u"folder"_s;
        QTest::newRow("a link") << u"link"_s;
    }
    void somethingElseInItsPlace()
    {
        QFETCH(QString, what);
        test::TestProgramDir dir;
        const QString path = dir.filePath(u"quorvel.lock"_s);
        if (what == u"folder")
            QVERIFY(QDir(dir.path()).mkdir(u"quorvel.lock"_s));
        else
            QVERIFY(QFile::link(dir.filePath(u"elsewhere"_s), path));
        QCOMPARE(ProgramLock(path).status(), Status::Failed);
        QVERIFY(!QFileInfo::exists(dir.filePath(u"elsewhere"_s)));
    }
};

QTEST_GUILESS_MAIN(TestProgramLock)
#include "tst_programlock.moc"
