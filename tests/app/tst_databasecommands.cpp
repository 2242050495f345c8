#include "DatabaseQuestions.h"
#include "FullDisk.h"
#include "RawSql.h"
#include "ScriptedMessages.h"
#include "StoredRecords.h"
#include "TestDoubles.h"
#include "TestKeyLimits.h"
#include "TestProgramDir.h"
#include "WithoutWriteAccess.h"
#include "app/DatabaseCommands.h"
#include "storage/DatabaseSchemas.h"
#include "storage/RecordDatabases.h"
#include "storage/RecordStores.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <memory>
#include <optional>

using namespace quorvel;
using namespace Qt::StringLiterals;

namespace {

const QByteArray& PassPhrase = test::TestPassPhrase;

// The question and the news of each creation, as the operator sees them.
const QStringList TimingCreated{
    test::describe(MessageIcon::Information, u"询问"_s, u"确认要重建计时数据库吗？"_s,
                   MessageButtons::OkCancel),
    test::describe(MessageIcon::Information, u"信息"_s, u"创建计时数据库成功！"_s)};
const QStringList LedgerCreated{
    test::describe(MessageIcon::Information, u"询问"_s, u"确认要重建记帐数据库吗？"_s,
                   MessageButtons::OkCancel),
    test::describe(MessageIcon::Information, QString(), u"创建记帐数据库成功！"_s)};
// The same for a rebuild of a database in use: Enter on its question declines.
const QStringList TimingRebuilt{test::describe(MessageIcon::Information, u"询问"_s,
                                               u"确认要重建计时数据库吗？"_s,
                                               MessageButtons::OkCancelDefaultCancel),
                                TimingCreated.constLast()};
const QStringList LedgerRebuilt{test::describe(MessageIcon::Information, u"询问"_s,
                                               u"确认要重建记帐数据库吗？"_s,
                                               MessageButtons::OkCancelDefaultCancel),
                                LedgerCreated.constLast()};

} // namespace

class TestDatabaseCommands : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestProgramDir> dir;
    std::unique_ptr<RecordStores> stores;
    test::ScriptedMessages messages;
    test::ManualClock clock; // 2004-03-07 09:05:00
    int tableResets = 0;

    [[nodiscard]] std::unique_ptr<DatabaseCommands> commandsFor(const QString& programDir)
    {
        return std::make_unique<DatabaseCommands>(
            *stores, messages, clock, programDir, PassPhrase,
            DatabaseCommands::TableHooks{[] {}, [this] { ++tableResets; }});
    }

    [[nodiscard]] QStringList asideFiles() const
    {
        return QDir(dir->path()).entryList({u"bak.edb.*"_s}, QDir::Files, QDir::Name);
    }

private slots:
    void init()
    {
        dir = std::make_unique<test::TestProgramDir>();
        stores = std::make_unique<RecordStores>(test::QuickDatabaseKeyIterations);
        messages.clear();
        tableResets = 0;
    }

    // A journal left by a crash belongs to the old file: left behind, it would be played
    // back into the new one.
    void aStaleJournalGoesWithTheOldFile()
    {
        const auto commands = commandsFor(dir->path());
        test::expectOkBoxes(messages, TimingCreated);
        commands->CreateTimingDatabase();
        stores->closeAll();
        const QByteArray oldFile = dir->readFile(u"bak.edb"_s);
        QVERIFY(!oldFile.isEmpty());
        QVERIFY(dir->writeFile(u"bak.edb-journal"_s, QByteArrayLiteral("left by a crash")));

        test::expectOkBoxes(messages, TimingCreated);
        commands->CreateTimingDatabase();
        QCOMPARE(test::describeAll(messages), TimingCreated + TimingCreated);
        QCOMPARE(asideFiles(), (QStringList{u"bak.edb.20040307-090500.bad"_s,
                                            u"bak.edb.20040307-090500.bad-journal"_s}));
        QCOMPARE(dir->readFile(u"bak.edb.20040307-090500.bad"_s), oldFile);
        QCOMPARE(dir->readFile(u"bak.edb.20040307-090500.bad-journal"_s),
                 QByteArrayLiteral("left by a crash"));
        QVERIFY(!QFile::exists(dir->filePath(u"bak.edb-journal"_s)));
        stores->closeAll();
        RecordDatabases reader(test::QuickDatabaseKeyIterations);
        QVERIFY(reader.OpenDatabase(dir->filePath(u"bak.edb"_s), u"check"_s, PassPhrase));
        QCOMPARE(tableResets, 2);
    }

    void rebuildsWithinOneSecondKeepEveryOldFile()
    {
        const auto commands = commandsFor(dir->path());
        for (int i = 0; i < 3; ++i) {
            test::expectOkBoxes(messages, TimingCreated);
            commands->CreateTimingDatabase();
        }
        QCOMPARE(test::describeAll(messages), TimingCreated + TimingRebuilt + TimingRebuilt);
        const QStringList aside = asideFiles();
        QCOMPARE(aside.size(), 2);
        QVERIFY(aside.contains(u"bak.edb.20040307-090500.bad"_s));
        for (const QString& name : aside)
            QVERIFY2(name.startsWith(u"bak.edb.20040307-090500"_s), qPrintable(name));
        QCOMPARE(tableResets, 3);
    }

    void aFailedCreationIsReported_data()
    {
        QTest::addColumn<bool>("timing");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("failureTitle");
        QTest::addColumn<QString>("failure");
        // The folder is missing: no trouble of the file's own to name.
        QTest::newRow("timing") << true << u"确认要重建计时数据库吗？"_s << u"信息"_s
                                << u"创建计时数据库失败！\n计时数据库“%1”读写时出错。\n"
                                   u"请检查这个文件和它所在的文件夹是否可以写入。"_s;
        QTest::newRow("ledger") << false << u"确认要重建记帐数据库吗？"_s << QString()
                                << u"创建记帐数据库失败！\n记帐数据库“%1”读写时出错。\n"
                                   u"请检查这个文件和它所在的文件夹是否可以写入。"_s;
    }
    void aFailedCreationIsReported()
    {
        QFETCH(bool, timing);
        QFETCH(QString, question);
        QFETCH(QString, failureTitle);
        QFETCH(QString, failure);
        const QString gone = dir->filePath(u"gone"_s); // no such directory
        failure = failure.arg(gone + (timing ? u"/bak.edb"_s : u"/zb.edb"_s));
        const auto commands = commandsFor(gone);
        // OK to the question, then to the news of the failure.
        messages.answerNext(MessageAnswer::Ok);
        messages.answerNext(MessageAnswer::Ok);
        if (timing)
            commands->CreateTimingDatabase();
        else
            commands->CreateLedgerDatabase();
        QCOMPARE(test::describeAll(messages),
                 (QStringList{test::describe(MessageIcon::Information, u"询问"_s, question,
                                             MessageButtons::OkCancel),
                              test::describe(MessageIcon::Information, failureTitle, failure)}));
        QVERIFY(!(timing ? stores->timing().isOpen() : stores->ledger().isOpen()));
        QCOMPARE(tableResets, 0);
    }

    // A rebuild that fails leaves the old database open and in use, the ledger still
    // committing with it, so that the changes after it are saved as before.
    void aFailedRebuildKeepsTheOldDatabaseInUse_data()
    {
        QTest::addColumn<bool>("timing");
        QTest::addColumn<bool>("folderLocked"); // else the new file cannot be made
        QTest::newRow("timing, folder refuses the move") << true << true;
        QTest::newRow("timing, new file cannot be made") << true << false;
        QTest::newRow("ledger, folder refuses the move") << false << true;
        QTest::newRow("ledger, new file cannot be made") << false << false;
    }
    void aFailedRebuildKeepsTheOldDatabaseInUse()
    {
        QFETCH(bool, timing);
        QFETCH(bool, folderLocked);
        const auto commands = commandsFor(dir->path());
        test::agreeToCreateMissingDatabases(messages, dir->path());
        commands->OpenDatabases();
        messages.clear();
        const QString name = timing ? u"bak.edb"_s : u"zb.edb"_s;
        const QStringList fields{timing ? u"机器"_s : u"机器号"_s};
        {
            RecordDatabases writer(test::QuickDatabaseKeyIterations);
            QVERIFY(writer.OpenDatabase(dir->filePath(name), u"w"_s, PassPhrase));
            QVERIFY(writer.appendRecord(u"w"_s, fields, {u"01号"_s}));
        }
        std::optional<test::WithoutWriteAccess> readOnly;
        if (folderLocked)
            readOnly.emplace(dir->path(), dir->path());
        else // a folder where the new file is built
            QVERIFY(QDir(dir->path()).mkpath(name + u".creating/x"_s));
        QStringList expected{
            test::describe(MessageIcon::Information, u"询问"_s,
                           timing ? u"确认要重建计时数据库吗？"_s : u"确认要重建记帐数据库吗？"_s,
                           MessageButtons::OkCancelDefaultCancel),
            test::describe(MessageIcon::Information, timing ? u"信息"_s : QString(),
                           (timing ? u"创建计时数据库失败！\n计时数据库“"_s
                                   : u"创建记帐数据库失败！\n记帐数据库“"_s) +
                               dir->filePath(name) +
                               (folderLocked ? u"”不能写入，这个文件或它所在的文件夹是只读的。"_s
                                             : u"”读写时出错。"_s) +
                               u"\n请检查这个文件和它所在的文件夹是否可以写入。"_s)};
        // The ledger, opened again with the timing database, is told to be read-only in a
        // folder that refuses changes.
        if (timing && folderLocked)
            expected.append(test::describe(MessageIcon::Stop, u"错误"_s,
                                           u"记帐数据库“"_s + dir->filePath(u"zb.edb"_s) +
                                               u"”不能写入：下机不能记帐，机器会继续计时。\n"
                                               u"请检查这个文件和它所在的文件夹是否可以写入。"_s));
        test::expectOkBoxes(messages, expected);
        if (timing)
            commands->CreateTimingDatabase();
        else
            commands->CreateLedgerDatabase();
        readOnly.reset();
        QCOMPARE(test::describeAll(messages), expected);
        QVERIFY(stores->timing().isOpen());
        QVERIFY(stores->ledger().isOpen());
        QVERIFY(stores->ledger().commitsWithTiming());
        QCOMPARE((timing ? stores->timing().path() : stores->ledger().path()), dir->filePath(name));
        QCOMPARE(test::storedRecords(dir->filePath(name), PassPhrase, fields),
                 QList<QStringList>{{u"01号"_s}});
        QCOMPARE(QDir(dir->path()).entryList({u"*.bad*"_s}, QDir::Files), QStringList());
        QCOMPARE(tableResets, 1); // the first start's only
    }

    // A ledger that does not open, or cannot be made, is told with its file and its
    // trouble: told only that it failed, an operator cannot tell a full disk from damage.
    void aLedgerThatDoesNotOpenNamesItsTrouble_data()
    {
        QTest::addColumn<QString>("trouble");
        QTest::addColumn<QStringList>("told"); // the ledger's messages; %1 stands for its path
        QTest::addColumn<int>("boxes");        // all messages, the other files' among them
        const QString question = u"确认要重建记帐数据库吗？"_s;
        QTest::newRow("read-only folder")
            << u"read-only folder"_s
            << QStringList{test::describe(MessageIcon::Information, u"询问"_s, question,
                                          MessageButtons::OkCancel),
                           test::describe(MessageIcon::Information, QString(),
                                          u"创建记帐数据库失败！\n记帐数据库“%1”不能写入，"
                                          u"这个文件或它所在的文件夹是只读的。\n"
                                          u"请检查这个文件和它所在的文件夹是否可以写入。"_s)}
            << 4;
        // Damage to its first page cannot be told from another pass phrase.
        QTest::newRow("damaged file")
            << u"damaged file"_s
            << QStringList{test::describe(MessageIcon::Information, u"询问"_s,
                                          question + u"\n记帐数据库“%1”无法解读，它可能已损坏，"
                                                     u"或者是用别的口令加密的。"_s,
                                          MessageButtons::OkCancel),
                           LedgerCreated.constLast()}
            << 2;
        QTest::newRow("full disk")
            << u"full disk"_s
            << QStringList{test::describe(MessageIcon::Information, u"询问"_s, question,
                                          MessageButtons::OkCancel),
                           test::describe(MessageIcon::Information, QString(),
                                          u"创建记帐数据库失败！\n记帐数据库“%1”所在的磁盘已满。\n"
                                          u"请先腾出磁盘空间。"_s)}
            << 4;
    }
    void aLedgerThatDoesNotOpenNamesItsTrouble()
    {
        QFETCH(QString, trouble);
        QFETCH(QStringList, told);
        QFETCH(int, boxes);
        test::agreeToCreateMissingDatabases(messages, dir->path());
        commandsFor(dir->path())->OpenDatabases();
        stores->closeAll();
        messages.clear();
        const QString ledger = dir->filePath(u"zb.edb"_s);
        if (trouble == u"damaged file") {
            QFile file(ledger);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QVERIFY(file.write(QByteArray(8192, 'x')) == 8192);
        } else {
            QVERIFY(QFile::remove(ledger));
        }
        std::optional<test::FullDisk> disk;
        std::optional<test::WithoutWriteAccess> readOnly;
        if (trouble == u"full disk") {
            disk.emplace(dir->path());
            if (!disk->mounted())
                QSKIP(qPrintable(disk->whyNotMounted()));
            QVERIFY(disk->fill());
        } else if (trouble == u"read-only folder") {
            readOnly.emplace(dir->path(), dir->path());
        }
        for (int box = 0; box < boxes; ++box)
            messages.answerNext(MessageAnswer::Ok);
        commandsFor(dir->path())->OpenDatabases();
        stores->closeAll();
        readOnly.reset();
        disk.reset();
        for (QString& box : told)
            box.replace(u"%1"_s, ledger);
        QStringList ledgerTold = test::describeAll(messages);
        ledgerTold.removeIf([](const QString& box) { return !box.contains(u"记帐数据库"_s); });
        QCOMPARE(ledgerTold, told);
    }

    // A new database is protected from its first byte: a left-over from an interrupted
    // protection (here a folder in the way of the enciphered copy) cannot leave it plain.
    void aNewDatabaseIsNeverLeftWithoutItsPassPhrase()
    {
        QVERIFY(QDir(dir->path()).mkdir(u"bak.edb.enciphering"_s));
        QVERIFY(QDir(dir->path()).mkdir(u"zb.edb.enciphering"_s));
        const auto commands = commandsFor(dir->path());
        test::agreeToCreateMissingDatabases(messages, dir->path());
        commands->OpenDatabases();
        QCOMPARE(test::describeAll(messages), TimingCreated + LedgerCreated);
        stores->closeAll();
        for (const QString& name : {u"bak.edb"_s, u"zb.edb"_s}) {
            RecordDatabases reader(test::QuickDatabaseKeyIterations);
            QVERIFY2(!reader.OpenDatabase(dir->filePath(name), u"check"_s, std::nullopt),
                     qPrintable(name));
            QVERIFY2(reader.OpenDatabase(dir->filePath(name), u"check"_s, PassPhrase),
                     qPrintable(name));
        }
        QVERIFY(QDir(dir->path()).entryList({u"*.creating*"_s}).isEmpty());
    }

    // A check-out's record and its freed row reach their files in one commit: the ledger
    // opens inside the timing database's connection, at start-up and after either rebuild.
    void theLedgerCommitsWithTheTimingDatabase()
    {
        const auto commands = commandsFor(dir->path());
        test::agreeToCreateMissingDatabases(messages, dir->path());
        commands->OpenDatabases();
        QVERIFY(stores->ledger().commitsWithTiming());
        stores->closeAll();
        test::agreeToCreateMissingDatabases(messages, dir->path());
        commands->OpenDatabases(); // the files exist now
        QVERIFY(stores->ledger().commitsWithTiming());
        test::expectOkBoxes(messages, TimingCreated);
        commands->CreateTimingDatabase();
        QVERIFY(stores->ledger().commitsWithTiming());
        test::expectOkBoxes(messages, LedgerCreated);
        commands->CreateLedgerDatabase();
        QVERIFY(stores->ledger().commitsWithTiming());
        // Created at the first start and by each rebuild; the second start asks nothing.
        QCOMPARE(test::describeAll(messages),
                 TimingCreated + LedgerCreated + TimingRebuilt + LedgerRebuilt);
    }

    // A timing database declined at the start and made later by a rebuild still commits
    // with the ledger opened meanwhile on its own: a check-out is never two commits.
    void aLaterTimingDatabaseCommitsWithTheLedger()
    {
        const auto commands = commandsFor(dir->path());
        messages.answerNext(MessageAnswer::Cancel); // no timing database
        test::expectOkBoxes(messages, LedgerCreated);
        commands->OpenDatabases();
        QVERIFY(stores->timing().isDeclined());
        QVERIFY(stores->ledger().isOpen());
        test::expectOkBoxes(messages, TimingCreated);
        commands->CreateTimingDatabase();
        QVERIFY(stores->timing().isOpen());
        QVERIFY(stores->ledger().commitsWithTiming());
    }

    // The history is made without a question; one that does not open may hold years of
    // takings, so it is kept under another name, the operator told, and a new one made.
    void aHistoryThatDoesNotOpenIsKeptAside()
    {
        const auto commands = commandsFor(dir->path());
        test::agreeToCreateMissingDatabases(messages, dir->path());
        commands->OpenDatabases();
        QVERIFY(stores->history().isOpen());
        stores->closeAll();
        messages.clear();

        const QByteArray damaged = "not a database, and yet someone's takings";
        QVERIFY(dir->writeFile(u"history.edb"_s, damaged));
        const QString aside = dir->filePath(u"history.edb.20040307-090500.bad"_s);
        const QString told = test::describe(MessageIcon::Exclamation, u"警告"_s,
                                            u"历史数据库“"_s + dir->filePath(u"history.edb"_s) +
                                                u"”已损坏或无法读取，已改名为“"_s + aside +
                                                u"”保留，并新建了历史数据库。"_s);
        test::expectOkBoxes(messages, {told});
        commands->OpenDatabases();
        QCOMPARE(test::describeAll(messages), QStringList{told});
        QCOMPARE(dir->readFile(u"history.edb.20040307-090500.bad"_s), damaged);
        QVERIFY(stores->history().isOpen());
        QVERIFY(stores->history().isWritable());
    }

    // A history that opens but cannot be used is sound: a later program's, or an older one
    // that could not be upgraded. It stays where it is, untouched, and the operator is told
    // why; no new history takes its place.
    void aSoundHistoryThatCannotBeUsedStaysWhereItIs_data()
    {
        QTest::addColumn<QByteArray>("change");
        QTest::addColumn<QString>("told");
        const QString notKept = u"：从现在起不记录历史帐目和操作记录，也不能收帐。"
                                u"上机、下机照常进行。\n"_s;
        QTest::newRow("a later program's")
            << QByteArray("PRAGMA user_version = 6")
            << u"”是较新版本的本程序写的（文件的版本是6，本程序只认识到版本5），"
               u"本程序没有使用它，也没有改动它"_s +
                   notKept + u"请换用较新版本的本程序。"_s;
        // An older file whose upgrade SQLite refuses: an index holds the name of the table
        // the step to it adds.
        QTest::newRow("an older one that cannot be upgraded")
            << QByteArray("DROP TABLE record_facts; CREATE INDEX record_facts ON log(time); "
                          "PRAGMA user_version = 0")
            << u"”是较早版本的本程序写的，把它升级到本程序的版本没有成功（写入时出错），"
               u"文件保持原样"_s +
                   notKept + u"请检查这个文件和它所在的文件夹是否可以写入，再重新启动本程序。"_s;
    }
    void aSoundHistoryThatCannotBeUsedStaysWhereItIs()
    {
        QFETCH(QByteArray, change);
        QFETCH(QString, told);
        const auto commands = commandsFor(dir->path());
        test::agreeToCreateMissingDatabases(messages, dir->path());
        commands->OpenDatabases();
        stores->closeAll();
        messages.clear();
        const QString path = dir->filePath(u"history.edb"_s);
        test::alterClosedFile(path, change);
        const QByteArray stored = dir->readFile(u"history.edb"_s);

        const QString expected =
            test::describe(MessageIcon::Stop, u"错误"_s, u"历史数据库“"_s + path + told);
        test::expectOkBoxes(messages, {expected});
        commands->OpenDatabases();
        QCOMPARE(test::describeAll(messages), QStringList{expected});
        QVERIFY(!stores->history().isOpen());
        QCOMPARE(dir->readFile(u"history.edb"_s), stored);
        QCOMPARE(QDir(dir->path()).entryList({u"history.edb*"_s}, QDir::Files),
                 QStringList{u"history.edb"_s});
        stores->closeAll();
    }

    // SQLite opens a file it may not write without a word, and a folder that refuses the
    // journal fails only the first commit: both are told at start-up, naming the file.
    void aDatabaseThatCannotBeWrittenIsReported_data()
    {
        QTest::addColumn<QString>("locked"); // a file name, or empty for the folder
        QTest::addColumn<QStringList>("reported");
        QTest::newRow("timing file") << u"bak.edb"_s << QStringList{u"bak.edb"_s};
        QTest::newRow("ledger file") << u"zb.edb"_s << QStringList{u"zb.edb"_s};
        QTest::newRow("history file") << u"history.edb"_s << QStringList{u"history.edb"_s};
        QTest::newRow("folder") << QString()
                                << QStringList{u"bak.edb"_s, u"zb.edb"_s, u"history.edb"_s};
    }
    void aDatabaseThatCannotBeWrittenIsReported()
    {
        QFETCH(QString, locked);
        QFETCH(QStringList, reported);
        const auto commands = commandsFor(dir->path());
        test::agreeToCreateMissingDatabases(messages, dir->path());
        commands->OpenDatabases();
        stores->closeAll();
        messages.clear();

        const test::WithoutWriteAccess readOnly(
            locked.isEmpty() ? dir->path() : dir->filePath(locked), dir->path());
        QStringList expected;
        for (const QString& name : reported) {
            if (name == u"history.edb") {
                expected.append(test::describe(
                    MessageIcon::Stop, u"错误"_s,
                    u"历史数据库“"_s + dir->filePath(name) +
                        u"”不能打开或写入：从现在起不记录历史帐目和操作记录，也不能收帐。"
                        u"上机、下机照常进行。\n请检查这个文件和它所在的文件夹是否可以写入。"_s));
                continue;
            }
            const bool timing = name == u"bak.edb";
            expected.append(test::describe(
                MessageIcon::Stop, u"错误"_s,
                (timing ? u"计时数据库“"_s : u"记帐数据库“"_s) + dir->filePath(name) +
                    (timing ? u"”不能写入：上机、下机和其他修改都不能保存。"_s
                            : u"”不能写入：下机不能记帐，机器会继续计时。"_s) +
                    u"\n请检查这个文件和它所在的文件夹是否可以写入。"_s));
        }
        test::agreeToCreateMissingDatabases(messages, dir->path());
        test::expectOkBoxes(messages, expected);
        commands->OpenDatabases();
        QCOMPARE(test::describeAll(messages), expected);
        QCOMPARE(stores->timing().isWritable(), !reported.contains(u"bak.edb"_s));
        QCOMPARE(stores->ledger().isWritable(), !reported.contains(u"zb.edb"_s));
        stores->closeAll();
    }
};

QTEST_MAIN(TestDatabaseCommands)
#include "tst_databasecommands.moc"
