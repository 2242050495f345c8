/*
 * Checks ProgramFiles on two questions: whether a path names one of the program's own files, and
 * which leftovers of an interrupted write it finds and removes. For ownership, each data row names
 * a path under a fresh tree that makeTree builds. ownFiles then asks a ProgramFiles rooted at the
 * program folder, reached through a symbolic link. For leftovers, each row lists the names written
 * into an empty directory and the subset leftovers() must report as full paths. removeLeftovers()
 * must then delete exactly that subset.
 */
#include "TestProgramDir.h"
#include "storage/ProgramFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <algorithm>

using namespace quorvel;
using namespace Qt::StringLiterals;

// The program's own files in its directory: what no save may replace, and which leftovers
// of a write cut short are removed.
class TestProgramFiles : public QObject
{
    Q_OBJECT

    // A program directory with its files, its folders, a folder of the user's, and links
    // into it from outside, all under one temporary directory: "program" and "outside".
    static bool makeTree(const test::TestProgramDir& root)
    {
        // Every path below is relative to the temporary root, so "program" and "outside" are
        // siblings.
        QDir dir(root.path());
        // mkpath makes "program" itself along with each subfolder; "导出" plays the folder of the
        // user's.
        bool made = dir.mkpath(u"program/Skins"_s) && dir.mkpath(u"program/wav"_s) &&
                    dir.mkpath(u"program/help"_s) && dir.mkpath(u"program/导出"_s) &&
                    dir.mkpath(u"outside"_s);
        // Each file gets the content "x"; once one step fails, the && chain skips the rest and
        // makeTree reports false.
        for (const QString& name :
             {u"program/mine.ini"_s, u"program/system.dat"_s, u"program/bak.edb"_s,
              u"program/zb.edb"_s, u"program/Skins/mxskin21.skn"_s, u"program/wav/欢迎再来.wav"_s,
              u"program/help/index.htm"_s, u"program/账本.csv"_s})
            made = made && root.writeFile(name, "x");
        // Only the program file is made executable by its owner, for the row that asks about the
        // program itself.
        made = made && root.writeFile(u"program/quorvel"_s, "a program") &&
               QFile::setPermissions(root.filePath(u"program/quorvel"_s),
                                     QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // QFile::link puts each link at its second path, pointing at the first. The links to
        // history.edb and to 导出/记录.csv point at files never written, so they dangle and can only
        // be judged by the names they lead to.
        return made &&
               QFile::link(root.filePath(u"program/zb.edb"_s),
                           root.filePath(u"outside/账本.csv"_s)) &&
               QFile::link(root.filePath(u"program"_s), root.filePath(u"outside/程序"_s)) &&
               QFile::link(root.filePath(u"program/history.edb"_s),
                           root.filePath(u"outside/以后.csv"_s)) &&
               QFile::link(root.filePath(u"program/导出/记录.csv"_s),
                           root.filePath(u"outside/记录.csv"_s));
    }

private slots:
    void ownFiles_data()
    {
        // Relative paths, made absolute under each run's own root in ownFiles.
        QTest::addColumn<QString>("path"); // under the temporary root
        QTest::addColumn<bool>("own");
        QTest::newRow("the ledger") << u"program/zb.edb"_s << true;
        QTest::newRow("the timing database") << u"program/bak.edb"_s << true;
        QTest::newRow("the operators") << u"program/system.dat"_s << true;
        QTest::newRow("the settings") << u"program/mine.ini"_s << true;
        // makeTree never writes history.edb, so its name alone must make it the program's.
        QTest::newRow("the history, not there yet") << u"program/history.edb"_s << true;
        QTest::newRow("the lock") << u"program/quorvel.lock"_s << true;
        QTest::newRow("the state of a move to a new pass phrase")
            << u"program/rekey.state"_s << true;
        // Files named after an own file with a journal, super-journal, temporary or kept-aside
        // ending count as own too.
        QTest::newRow("a journal") << u"program/zb.edb-journal"_s << true;
        QTest::newRow("a super-journal") << u"program/bak.edb-mj1A2B3C9D4"_s << true;
        QTest::newRow("a temporary file") << u"program/system.dat.quorvel-tmp.Ab3dE9"_s << true;
        QTest::newRow("a ledger kept aside") << u"program/zb.edb.20040307-090500.bad"_s << true;
        // The name differs from zb.edb only in letter case and still counts.
        QTest::newRow("another case") << u"program/ZB.EDB"_s << true;
        QTest::newRow("a skin") << u"program/Skins/mxskin21.skn"_s << true;
        // Anything inside Skins counts, whatever its name.
        QTest::newRow("a new file among the skins") << u"program/Skins/账本.csv"_s << true;
        QTest::newRow("a sound") << u"program/wav/欢迎再来.wav"_s << true;
        QTest::newRow("the help") << u"program/help/index.htm"_s << true;
        // The ".." has to be resolved before the decision, leading back to zb.edb.
        QTest::newRow("through \"..\"") << u"program/导出/../zb.edb"_s << true;
        QTest::newRow("a link to the ledger") << u"outside/账本.csv"_s << true;
        QTest::newRow("through a linked folder") << u"outside/程序/system.dat"_s << true;
        QTest::newRow("a link to where the history will be") << u"outside/以后.csv"_s << true;
        QTest::newRow("the program itself") << u"program/quorvel"_s << true;
        // A file in the program folder whose name is not one of the program's stays the user's.
        QTest::newRow("an export beside them") << u"program/账本.csv"_s << false;
        QTest::newRow("a new export beside them") << u"program/新账本.csv"_s << false;
        QTest::newRow("in a folder of the user's") << u"program/导出/记录.csv"_s << false;
        QTest::newRow("a link to a folder of the user's") << u"outside/记录.csv"_s << false;
        // zb.edb outside the program folder is not the program's, though its name is.
        QTest::newRow("elsewhere") << u"outside/zb.edb"_s << false;
        // The own name must match whole, not only as a prefix.
        QTest::newRow("a name that only begins alike") << u"program/zb.edbx"_s << false;
    }
    void ownFiles()
    {
        QFETCH(QString, path);
        QFETCH(bool, own);
        test::TestProgramDir root;
        QVERIFY(makeTree(root));
        // The program directory as the program holds it, spelled through the link.
        const ProgramFiles files(root.filePath(u"outside/程序"_s));
        // The root passed to ProgramFiles is spelled through outside/程序 while most row paths go
        // through program/, so the rows pass only if both spellings are matched as one folder.
        QCOMPARE(files.isOwnFile(root.filePath(path)), own);
    }

    // Only what a write of ours left goes; whatever a user may have made stays, and so do
    // SQLite's super-journals while a journal that may need one is left.
    void leftovers_data()
    {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("removed");
        // Names a write of ours leaves: quorvel-tmp endings, temporary-looking endings after
        // mine.ini and system.dat, and the enciphering and rekeying files with their journals.
        const QStringList ours{u"mine.ini.quorvel-tmp.Ab3dE9"_s,
                               u"system.dat.quorvel-tmp.x7Yq2K"_s,
                               u"账本.csv.quorvel-tmp.abcdef"_s,
                               u"mine.ini.Ab3dE9"_s,
                               u"system.dat.x7Yq2K"_s,
                               u"system.dat.0aZ9bY"_s,
                               u"bak.edb.enciphering"_s,
                               u"bak.edb.enciphering-journal"_s,
                               u"zb.edb.rekeying"_s,
                               u"zb.edb.rekeying-journal"_s};
        // Super-journals of the two databases, to be removed only while no journal of a database
        // remains.
        const QStringList superJournals{u"bak.edb-mj1A2B3C9D4"_s, u"zb.edb-mjFFFFFF900"_s};
        // Names a user could have made, several close to those above; every one must stay.
        const QStringList users{u"mine.ini"_s,
                                u"system.dat"_s,
                                u"bak.edb"_s,
                                u"zb.edb"_s,
                                u"mine.ini.backup"_s,
                                u"mine.ini.BACKUP"_s,
                                u"mine.ini.Backup"_s,
                                u"mine.ini.202401"_s,
                                u"system.dat.old001"_s,
                                u"system.dat.bak"_s,
                                u"system.dat.Ab3dE9x"_s,
                                u"bak.edb.Ab3dE9"_s,
                                u"zb.edb.20040307-090500.bad"_s,
                                u"bak.edb-mj1A2B3C8D4"_s,
                                u"bak.edb-mj1a2b3c9d4"_s,
                                u"other.edb-mj1A2B3C9D4"_s,
                                u"账本.csv"_s};
        // With no journal present, the super-journals go along with the rest.
        QTest::newRow("no journal") << ours + superJournals + users << ours + superJournals;
        // A journal left behind keeps every super-journal, and the journal itself is not removed
        // either.
        QTest::newRow("a journal left")
            << ours + superJournals + users + QStringList{u"zb.edb-journal"_s} << ours;
        // A journal beside a kept-aside ledger keeps the super-journals as well.
        QTest::newRow("a journal kept aside")
            << ours + superJournals + users + QStringList{u"zb.edb.20040307-090500.bad-journal"_s}
            << ours;
    }
    void leftovers()
    {
        QFETCH(QStringList, present);
        QFETCH(QStringList, removed);
        test::TestProgramDir dir;
        for (const QString& name : present)
            QVERIFY(dir.writeFile(name, "x"));
        // Not files: never removed, whatever their names.
        QVERIFY(QDir(dir.path()).mkdir(u"mine.ini.quorvel-tmp.Folder"_s));
        // A symbolic link with a temporary file's name, pointing at the real zb.edb.
        QVERIFY(
            QFile::link(dir.filePath(u"zb.edb"_s), dir.filePath(u"zb.edb.quorvel-tmp.Linked"_s)));

        const ProgramFiles files(dir.path());
        QStringList expected;
        for (const QString& name : removed)
            expected.append(dir.filePath(name));
        // leftovers() reports absolute paths; both lists are sorted because no order is required.
        QStringList found = files.leftovers();
        expected.sort();
        found.sort();
        QCOMPARE(found, expected);

        files.removeLeftovers();
        QStringList kept = present;
        // What must remain: the present names minus the removed ones, plus the folder and the
        // link.
        kept.removeIf([&removed](const QString& name) { return removed.contains(name); });
        kept += QStringList{u"mine.ini.quorvel-tmp.Folder"_s, u"zb.edb.quorvel-tmp.Linked"_s};
        kept.sort();
        // System and Hidden include links and dot-files in the listing, so nothing left over
        // escapes the comparison.
        QStringList left =
            QDir(dir.path())
                .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
        left.sort();
        QCOMPARE(left, kept);
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestProgramFiles)
#include "tst_programfiles.moc"
