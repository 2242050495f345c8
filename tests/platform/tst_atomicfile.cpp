#include "TestProgramDir.h"
#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorvel;
using namespace Qt::StringLiterals;

namespace {

uint modeOf(const QString& path)
{
    struct stat status
    {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

} // namespace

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

    // The replacement takes the place of the old file with the old file's mode; a file
    // nobody may write is left as it is, even by the superuser, whom a rename would let in.
    void theReplacedFileKeepsItsMode_data()
    {
        QTest::addColumn<uint>("mode");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("0644") << 0644U << true;
        QTest::newRow("0640") << 0640U << true;
        QTest::newRow("0660") << 0660U << true;
        QTest::newRow("0600") << 0600U << true;
        QTest::newRow("0444, read-only") << 0444U << false;
        QTest::newRow("0400, read-only") << 0400U << false;
    }
    void theReplacedFileKeepsItsMode()
    {
        QFETCH(uint, mode);
        QFETCH(bool, replaced);
        test::TestProgramDir dir;
        QVERIFY(dir.writeFile(u"system.dat"_s, "old"));
        const QString path = dir.filePath(u"system.dat"_s);
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode), 0);
        QCOMPARE(writeFileAtomically(path, "new"), replaced);
        QCOMPARE(dir.readFile(u"system.dat"_s), replaced ? "new"_ba : "old"_ba);
        QCOMPARE(modeOf(path), mode);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{u"system.dat"_s});
    }

    // A file that replaces nothing is made as any program makes one: 0666 less the umask,
    // not the 0600 of a temporary file.
    void aNewFileTakesTheUsualMode_data()
    {
        QTest::addColumn<uint>("umask");
        QTest::addColumn<uint>("mode");
        QTest::newRow("umask 022") << 022U << 0644U;
        QTest::newRow("umask 002") << 002U << 0664U;
        QTest::newRow("umask 027") << 027U << 0640U;
        QTest::newRow("umask 077") << 077U << 0600U;
    }
    void aNewFileTakesTheUsualMode()
    {
        QFETCH(uint, umask);
        QFETCH(uint, mode);
        test::TestProgramDir dir;
        const QString path = dir.filePath(u"账本.csv"_s);
        const mode_t before = ::umask(umask);
        const bool written = writeFileAtomically(path, "new");
        ::umask(before);
        QVERIFY(written);
        QCOMPARE(modeOf(path), mode);
    }

    // A key is never readable by others: made 0600 whatever the umask, and a file it
    // replaces does not pass on a wider mode.
    void anOwnerOnlyFileIsClosedToOthers_data()
    {
        QTest::addColumn<uint>("umask");
        QTest::addColumn<uint>("replacedMode"); // 0: nothing there before
        QTest::newRow("new, umask 022") << 022U << 0U;
        QTest::newRow("new, umask 000") << 0U << 0U;
        QTest::newRow("replacing 0644") << 022U << 0644U;
        QTest::newRow("replacing 0666, umask 000") << 0U << 0666U;
    }
    void anOwnerOnlyFileIsClosedToOthers()
    {
        QFETCH(uint, umask);
        QFETCH(uint, replacedMode);
        test::TestProgramDir dir;
        const QString path = dir.filePath(u"key"_s);
        if (replacedMode != 0) {
            QVERIFY(dir.writeFile(u"key"_s, "old"));
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), replacedMode), 0);
        }
        const mode_t before = ::umask(umask);
        const bool written = writeOwnerOnlyFileAtomically(path, "new");
        ::umask(before);
        QVERIFY(written);
        QCOMPARE(modeOf(path), 0600U);
        QCOMPARE(dir.readFile(u"key"_s), "new"_ba);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"key"_s});
    }

    // The replacement also keeps the owner and group of the file it replaces, where the
    // process may give them (here as the superuser, who writes others' files).
    void theReplacedFileKeepsItsOwner()
    {
        if (::geteuid() != 0)
            QSKIP("only the superuser may give a file to someone else");
        test::TestProgramDir dir;
        QVERIFY(dir.writeFile(u"mine.ini"_s, "old"));
        const QByteArray path = QFile::encodeName(dir.filePath(u"mine.ini"_s));
        QCOMPARE(::chown(path.constData(), 4321, 4322), 0);
        QCOMPARE(::chmod(path.constData(), 0640), 0);
        QVERIFY(writeFileAtomically(dir.filePath(u"mine.ini"_s), "new"));
        struct stat status
        {};
        QCOMPARE(::stat(path.constData(), &status), 0);
        QCOMPARE(status.st_uid, uid_t(4321));
        QCOMPARE(status.st_gid, gid_t(4322));
        QCOMPARE(status.st_mode & 07777, mode_t(0640));
        QCOMPARE(dir.readFile(u"mine.ini"_s), "new"_ba);
    }

    // A file that is a link to another stays a link: the file it leads to is replaced, in
    // its own folder. A link that leads nowhere makes no file where it points.
    void aLinkIsWrittenThrough()
    {
        test::TestProgramDir dir;
        QVERIFY(QDir(dir.path()).mkdir(u"elsewhere"_s));
        QVERIFY(dir.writeFile(u"elsewhere/mine.ini"_s, "old"));
        const QString link = dir.filePath(u"mine.ini"_s);
        QVERIFY(QFile::link(dir.filePath(u"elsewhere/mine.ini"_s), link));

        QVERIFY(writeFileAtomically(link, "new"));
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(dir.readFile(u"elsewhere/mine.ini"_s), "new"_ba);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 (QStringList{u"elsewhere"_s, u"mine.ini"_s}));
        QCOMPARE(QDir(dir.filePath(u"elsewhere"_s)).entryList(QDir::Files | QDir::Hidden),
                 QStringList{u"mine.ini"_s});

        const QString nowhere = dir.filePath(u"system.dat"_s);
        QVERIFY(QFile::link(dir.filePath(u"elsewhere/gone.dat"_s), nowhere));
        QVERIFY(!writeFileAtomically(nowhere, "new"));
        QVERIFY(!QFileInfo::exists(dir.filePath(u"elsewhere/gone.dat"_s)));
        QVERIFY(QFileInfo(nowhere).isSymLink());
    }

    void temporaryNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("temporary");
        QTest::newRow("ours") << u"mine.ini.quorvel-tmp.Ab3dE9"_s << true;
        QTest::newRow("ours, beside an export") << u"账本.csv.quorvel-tmp.x0x0x0"_s << true;
        QTest::newRow("the file itself") << u"mine.ini"_s << false;
        QTest::newRow("five filled in") << u"mine.ini.quorvel-tmp.Ab3dE"_s << false;
        QTest::newRow("seven filled in") << u"mine.ini.quorvel-tmp.Ab3dE9x"_s << false;
        QTest::newRow("not what mkostemp fills in") << u"mine.ini.quorvel-tmp.Ab3d-9"_s << false;
        QTest::newRow("the marker alone") << u".quorvel-tmp.Ab3dE9"_s << false;
        QTest::newRow("a user's copy") << u"mine.ini.backup"_s << false;
    }
    void temporaryNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, temporary);
        QCOMPARE(isAtomicTemporaryName(name), temporary);
    }
};

QTEST_GUILESS_MAIN(TestAtomicFile)
#include "tst_atomicfile.moc"
