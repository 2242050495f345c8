/*
 * Tests UserFile, which keeps operator accounts and their categories as GBK text in an enciphered
 * file named system.dat under a program directory. Each test makes a fresh TestProgramDir and a
 * UserFile with test::quickKeyLimits(), usually seeds the default accounts, and then checks two
 * things: what UserFile answers, and the deciphered bytes that a separate EncipheredFile reads
 * back. The helpers at the top supply GBK encoding, the build's pass phrase and initial digest,
 * the exact text a seed must produce, and a file's permission bits. Later tests check that a pipe,
 * a read-only file or a file that cannot be read keeps its bytes.
 */
#include "Patience.h"
#include "PipeFeeder.h"
#include "TestKeyLimits.h"
#include "TestProgramDir.h"
#include "platform/BuildSettings.h"
#include "platform/EncipheredFile.h"
#include "platform/Gbk.h"
#include "storage/UserFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <atomic>
#include <sys/stat.h>

using namespace quorvel;
using namespace Qt::StringLiterals;

namespace {

// A text GBK cannot encode becomes a marker, so a comparison fails visibly instead of matching an
// empty result.
QByteArray gbk(const QString& text)
{
    return Gbk::encode(text).value_or(QByteArrayLiteral("<not GBK>"));
}

QByteArray passPhrase()
{
    // Every UserFile and EncipheredFile here takes this pass phrase, so a file written by one
    // object reads back in another.
    return BuildSettings::current().UserFilePassPhrase;
}

QString initialDigest()
{
    // The digest that seeding stores as 口令 of 超级管理员; tests compare reads against it.
    return BuildSettings::current().InitialAdministratorDigest;
}

// The default accounts, as the login window seeds them on a first start.
bool seedDefaults(UserFile& file)
{
    // The lists pair by index: names, digests and 所属分类 for each operator, then the 分类信息 keys and
    // their values; defaultText shows the file this yields.
    return file.SeedDefaultAccounts({u"超级管理员"_s}, {initialDigest()}, {u"管理员"_s},
                                    {u"管理员"_s, u"网管"_s}, {u"真"_s, u"假"_s});
}

QString defaultText(const QString& digest)
{
    // The exact bytes a seed must produce, categories first and every line ended by CR LF, so any
    // change of order or line end fails the comparisons.
    return u"[分类信息]\r\n管理员=真\r\n网管=假\r\n[超级管理员]\r\n口令="_s + digest +
           u"\r\n所属分类=管理员\r\n"_s;
}

// The deciphered bytes of a file, read by an object of its own so that nothing depends on
// the key cache of the object under test.
QByteArray decipher(const QString& path)
{
    EncipheredFile file(passPhrase());
    return file.read(path).plainBytes;
}

uint modeOf(const QString& path)
{
    struct stat status
    {};
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
    // type; a failed stat gives 0, which no expected mode equals.
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

} // namespace

// Each *_data slot fills a table whose rows QFETCH hands to the slot of the same name.
class TestUserFile : public QObject
{
    Q_OBJECT

private slots:
    // A pipe named "system.dat", even one that would hand over a good file, is not read
    // (the start would wait on it for ever) and never written over.
    void aPipeIsNeverRead()
    {
        test::TestProgramDir dir;
        const QString path = dir.filePath(u"system.dat"_s);
        {
            // Seeding runs in its own scope, so that object is gone before the pipe takes the
            // file's place.
            UserFile seeding(dir.path(), passPhrase(), test::quickKeyLimits());
            QVERIFY(seedDefaults(seeding));
        }
        const QByteArray goodFile = dir.readFile(u"system.dat"_s);
        // The regular file must go before a FIFO can be made at the same path.
        QVERIFY(QFile::remove(path));
        // The good bytes wait in the FIFO; any read by UserFile would lower the count checked
        // below.
        const test::PipeFeeder pipe(path, goodFile);
        QVERIFY(pipe.made());

        UserFile file(dir.path(), passPhrase(), test::quickKeyLimits());
        // A pipe is treated like a missing file: no operators are found.
        QCOMPARE(file.LoadOperators(), 0);
        QVERIFY(!file.WriteOperatorDigest(u"超级管理员"_s, initialDigest()));
        QVERIFY(!file.holdsOperator(path));
        QCOMPARE(pipe.bytesInPipe(), goodFile.size()); // not a byte of it read
        // The path is still not a regular file, so no writer replaced the FIFO with a new file.
        QVERIFY(!QFileInfo(path).isFile());
    }

    // The file name is joined to the directory and doubled separators collapse, whether they come
    // from a trailing separator, the root or the middle of the path.
    void userFilePath_data()
    {
        QTest::addColumn<QString>("programDirectory");
        QTest::addColumn<QString>("userFilePath");
        QTest::newRow("plain") << u"/opt/q"_s << u"/opt/q/system.dat"_s;
        QTest::newRow("trailing separator") << u"/opt/q/"_s << u"/opt/q/system.dat"_s;
        QTest::newRow("root") << u"/"_s << u"/system.dat"_s;
        QTest::newRow("doubled inside") << u"/opt//q"_s << u"/opt/q/system.dat"_s;
        // Joined with the file name, the slashes run to three; only the first pair collapses, so
        // two remain.
        QTest::newRow("tripled: pairs taken left to right") << u"/opt//"_s << u"/opt//system.dat"_s;
    }
    void userFilePath()
    {
        QFETCH(QString, programDirectory);
        QFETCH(QString, userFilePath);
        // The two-argument constructor is enough here, since only the path is asked for.
        QCOMPARE(UserFile(programDirectory, passPhrase()).UserFilePath(), userFilePath);
    }

    // A null string means no file is written; the empty string writes an enciphered empty text;
    // every row must end in the same seeded file.
    void seedsTheDefaultAccounts_data()
    {
        QTest::addColumn<QString>("before"); // deciphered text; null: no file
        QTest::newRow("no file") << QString();
        QTest::newRow("only the categories") << u"[分类信息]\r\n管理员=真\r\n网管=假\r\n"_s;
        QTest::newRow("empty file") << u""_s;
    }
    void seedsTheDefaultAccounts()
    {
        QFETCH(QString, before);
        test::TestProgramDir dir;
        UserFile file(dir.path(), passPhrase(), test::quickKeyLimits());
        // isNull, not isEmpty, keeps the "no file" row apart from the "empty file" row.
        if (!before.isNull())
            QVERIFY(EncipheredFile(passPhrase(), test::quickKeyLimits())
                        .write(file.UserFilePath(), gbk(before), {}));

        QCOMPARE(file.LoadOperators(), 0);
        QVERIFY(seedDefaults(file));

        // In the "only the categories" row the existing 分类信息 lines are not written twice; the
        // result is exactly defaultText.
        QCOMPARE(decipher(file.UserFilePath()), gbk(defaultText(initialDigest())));
        QCOMPARE(file.LoadOperators(), 1);
        QCOMPARE(file.OperatorNameList, QStringList{u"超级管理员"_s});
        QVERIFY(file.LoadCategories());
        QCOMPARE(file.CategoryNameList, (QStringList{u"管理员"_s, u"网管"_s}));
        QCOMPARE(file.ReadOperatorDigest(u"超级管理员"_s), initialDigest());
        QVERIFY(file.holdsOperator(file.UserFilePath()));
        // A later run, with its own object, reads the same.
        QCOMPARE(UserFile(dir.path(), passPhrase(), test::quickKeyLimits())
                     .ReadOperatorDigest(u"超级管理员"_s),
                 initialDigest());
    }

    // The program prepares the key before its first read: of the file there, or of the one
    // its first write creates.
    void preparedKeyServesTheFirstReadAndWrite_data()
    {
        QTest::addColumn<bool>("fileThere");
        QTest::newRow("first start: the file to come") << false;
        QTest::newRow("the operator file") << true;
    }
    void preparedKeyServesTheFirstReadAndWrite()
    {
        QFETCH(bool, fileThere);
        test::TestProgramDir dir;
        if (fileThere) {
            UserFile seeder(dir.path(), passPhrase(), test::quickKeyLimits());
            QVERIFY(seedDefaults(seeder));
        }
        UserFile file(dir.path(), passPhrase(), test::quickKeyLimits());
        std::atomic<bool> ready{false};
        // The callback sets an atomic flag because it may run on another thread while the test
        // thread reads and writes.
        file.prepareKey([&ready] { ready = true; });

        if (!fileThere) {
            QCOMPARE(file.LoadOperators(), 0);
            QVERIFY(seedDefaults(file));
        }
        QCOMPARE(file.LoadOperators(), 1);
        QCOMPARE(file.ReadOperatorDigest(u"超级管理员"_s), initialDigest());
        QCOMPARE(decipher(file.UserFilePath()), gbk(defaultText(initialDigest())));
        // The reads and writes above have already passed; this polls the event loop until the
        // callback has run or PatienceMs runs out.
        QTRY_VERIFY_WITH_TIMEOUT(ready, test::PatienceMs);
    }

    void accountRoutines()
    {
        test::TestProgramDir dir;
        UserFile file(dir.path(), passPhrase(), test::quickKeyLimits());
        QVERIFY(seedDefaults(file));
        const QString path = file.UserFilePath();

        QVERIFY(file.WriteOperatorAccount(u"张三"_s, u"d1"_s, u"网管"_s));
        // With no category, no 所属分类 line is written: the key list below holds only 口令.
        QVERIFY(file.WriteOperatorAccount(u"李四"_s, u"d2"_s, QString())); // no category chosen
        QCOMPARE(file.ReadKeyValue(path, u"张三"_s, u"所属分类"_s), u"网管"_s);
        QVERIFY(file.WriteOperatorDigest(u"张三"_s, u"d3"_s));
        QCOMPARE(file.ReadOperatorDigest(u"张三"_s), u"d3"_s);
        // An operator with no section reads as a null string.
        QCOMPARE(file.ReadOperatorDigest(u"王五"_s), QString());
        // The fourth argument is returned when the section or key is missing.
        QCOMPARE(file.ReadKeyValue(path, u"王五"_s, u"口令"_s, u"无"_s), u"无"_s);

        // Operators are listed in file order: the seeded one first, then in the order they were
        // written.
        QCOMPARE(file.LoadOperators(), 3);
        QCOMPARE(file.OperatorNameList, (QStringList{u"超级管理员"_s, u"张三"_s, u"李四"_s}));
        QStringList keys;
        QVERIFY(file.ReadSectionKeys(path, u"李四"_s, keys));
        QCOMPARE(keys, QStringList{u"口令"_s});

        QVERIFY(file.DeleteOperatorSection(u"张三"_s));
        // The section is already gone, so the second delete reports false.
        QVERIFY(!file.DeleteOperatorSection(u"张三"_s));
        // 张三's section goes whole; 李四 keeps only its 口令 line.
        QCOMPARE(decipher(path), gbk(defaultText(initialDigest()) + u"[李四]\r\n口令=d2\r\n"_s));
    }

    // A writer's result says whether its lines are in the file.
    void writersReportWhatIsNotStored()
    {
        test::TestProgramDir dir;
        QVERIFY(dir.writeFile(u"占位"_s, "a file, not a directory"));
        // The program directory is a regular file, so no system.dat can be made beneath it, and
        // every writer must report false.
        UserFile nowhere(dir.filePath(u"占位"_s), passPhrase(), test::quickKeyLimits());
        QVERIFY(!seedDefaults(nowhere));
        QVERIFY(!nowhere.WriteOperatorAccount(u"甲"_s, u"d"_s, u"网管"_s));
        QVERIFY(!nowhere.WriteOperatorDigest(u"甲"_s, u"d"_s));
        QVERIFY(!nowhere.DeleteOperatorSection(u"甲"_s));
        // The failed writers left nothing behind, not even a hidden file.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{u"占位"_s});

        UserFile file(dir.path(), passPhrase(), test::quickKeyLimits());
        // A refused line is skipped and the others stored, but the result tells.
        QVERIFY(!file.SeedDefaultAccounts({u"超级管理员"_s}, {u" "_s}, {u"管理员"_s}, {u"管理员"_s},
                                          {u"真"_s}));
        QCOMPARE(decipher(file.UserFilePath()),
                 gbk(u"[分类信息]\r\n管理员=真\r\n[超级管理员]\r\n所属分类=管理员\r\n"_s));
        // An account is stored whole or not at all.
        const QByteArray stored = dir.readFile(u"system.dat"_s);
        // A blank digest fails the whole account, so not even its 所属分类 line reaches the file.
        QVERIFY(!file.WriteOperatorAccount(u"乙"_s, u" "_s, u"网管"_s));
        QCOMPARE(dir.readFile(u"system.dat"_s), stored);
        // A null category is no reason to refuse: the account is stored with its digest alone.
        QVERIFY(file.WriteOperatorAccount(u"乙"_s, u"d"_s, QString()));
        QCOMPARE(file.ReadOperatorDigest(u"乙"_s), u"d"_s);
    }

    // Every section except the first 分类信息 counts as an operator, so a second 分类信息 header is listed
    // as an operator name.
    void loadOperatorsRemovesOnlyTheFirstCategorySection_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("operators");
        QTest::newRow("two category sections")
            << u"[分类信息]\r\n[甲]\r\n[分类信息]\r\n"_s << QStringList{u"甲"_s, u"分类信息"_s};
        QTest::newRow("no category section")
            << u"[甲]\r\n口令=x\r\n[乙]\r\n"_s << QStringList{u"甲"_s, u"乙"_s};
        QTest::newRow("only the category section")
            << u"[分类信息]\r\n管理员=真\r\n"_s << QStringList();
        // The header " [ 甲 ]" is listed as 甲: the blanks around it and inside the brackets are
        // trimmed.
        QTest::newRow("listed trimmed") << u"[分类信息]\r\n [ 甲 ]\r\n"_s << QStringList{u"甲"_s};
    }
    void loadOperatorsRemovesOnlyTheFirstCategorySection()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, operators);
        test::TestProgramDir dir;
        UserFile file(dir.path(), passPhrase(), test::quickKeyLimits());
        QVERIFY(EncipheredFile(passPhrase(), test::quickKeyLimits())
                    .write(file.UserFilePath(), gbk(text), {}));
        // A stale entry shows that LoadOperators replaces the list and does not append to it.
        file.OperatorNameList = QStringList{u"old"_s};
        QCOMPARE(file.LoadOperators(), operators.size());
        QCOMPARE(file.OperatorNameList, operators);
        QCOMPARE(file.holdsOperator(file.UserFilePath()), !operators.isEmpty());
    }

    // Against a missing file, readers fail and leave their output lists alone, deletes report
    // false and create nothing, and the first write creates the file.
    void missingFile()
    {
        test::TestProgramDir dir;
        UserFile file(dir.path(), passPhrase(), test::quickKeyLimits());
        const QString path = file.UserFilePath();
        const QStringList kept{u"kept"_s};

        QStringList names = kept;
        QVERIFY(!file.ReadSectionNames(path, names));
        QCOMPARE(names, kept);
        QVERIFY(!file.ReadSectionKeys(path, u"分类信息"_s, names));
        QCOMPARE(names, kept);
        QCOMPARE(file.ReadKeyValue(path, u"分类信息"_s, u"管理员"_s, u"假"_s), u"假"_s);
        file.OperatorNameList = kept;
        QCOMPARE(file.LoadOperators(), 0);
        // Unlike the readers above, LoadOperators clears its list when the file is missing.
        QVERIFY(file.OperatorNameList.isEmpty());
        QVERIFY(!file.holdsOperator(path));

        QVERIFY(!file.DeleteSection(path, u"分类信息"_s));
        QVERIFY(!file.DeleteOperatorSection(u"超级管理员"_s));
        QVERIFY(!QFileInfo::exists(path));

        QVERIFY(file.WriteKeyValue(path, u"甲"_s, u"k"_s, u"v"_s));
        QCOMPARE(decipher(path), QByteArray("[\xbc\xd7]\r\nk=v\r\n"));
    }

    void writeRefusesBlankInput_data()
    {
        QTest::addColumn<bool>("blankPath");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("blank path") << true << u"甲"_s << u"k"_s << u"v"_s;
        QTest::newRow("blank section") << false << u" \t"_s << u"k"_s << u"v"_s;
        QTest::newRow("empty key") << false << u"甲"_s << QString() << u"v"_s;
        QTest::newRow("empty value") << false << u"甲"_s << u"k"_s << QString();
        QTest::newRow("blank value") << false << u"甲"_s << u"k"_s << u"  "_s;
    }
    void writeRefusesBlankInput()
    {
        QFETCH(bool, blankPath);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        test::TestProgramDir dir;
        UserFile file(dir.path(), passPhrase(), test::quickKeyLimits());
        // A path of two blanks counts as blank.
        const QString path = blankPath ? u"  "_s : file.UserFilePath();

        QVERIFY(!file.WriteKeyValue(path, section, key, value));
        // The refusal comes before any file is made.
        QVERIFY(!QFileInfo::exists(file.UserFilePath())); // not created

        QVERIFY(seedDefaults(file));
        // Each write draws a new nonce (see editKeepsTheSalt), so byte equality below proves that
        // nothing was written.
        const QByteArray stored = dir.readFile(u"system.dat"_s);
        QVERIFY(!file.WriteKeyValue(path, section, key, value));
        QCOMPARE(dir.readFile(u"system.dat"_s), stored); // not even rewritten
    }

    void editKeepsTheSalt()
    {
        test::TestProgramDir dir;
        UserFile file(dir.path(), passPhrase(), test::quickKeyLimits());
        QVERIFY(seedDefaults(file));
        const QByteArray before = dir.readFile(u"system.dat"_s);
        // One edit re-enciphers the whole file; the checks below show which header bytes stay and
        // which change.
        QVERIFY(file.WriteOperatorDigest(u"超级管理员"_s, u"d"_s));
        const QByteArray after = dir.readFile(u"system.dat"_s);
        QCOMPARE(after.first(32), before.first(32));            // magic, limits, salt
        QVERIFY(after.sliced(32, 24) != before.sliced(32, 24)); // a new nonce
        QCOMPARE(file.ReadOperatorDigest(u"超级管理员"_s), u"d"_s);
    }

    // A file its owner made read-only is read as ever, but no writer rewrites it, not even
    // as the superuser: it keeps its bytes and its mode. A writable one keeps its mode too.
    void aReadOnlyFileIsReadButNeverRewritten()
    {
        test::TestProgramDir dir;
        UserFile file(dir.path(), passPhrase(), test::quickKeyLimits());
        QVERIFY(seedDefaults(file));
        const QString path = file.UserFilePath();
        const QByteArray encodedPath = QFile::encodeName(path);
        // 0444 takes write permission away from everyone, the owner included.
        QCOMPARE(::chmod(encodedPath.constData(), 0444), 0);
        const QByteArray stored = dir.readFile(u"system.dat"_s);

        QCOMPARE(file.ReadOperatorDigest(u"超级管理员"_s), initialDigest());
        QVERIFY(!file.WriteOperatorDigest(u"超级管理员"_s, u"x"_s));
        QVERIFY(!file.WriteOperatorAccount(u"甲"_s, u"x"_s, u"网管"_s));
        QVERIFY(!seedDefaults(file));
        QVERIFY(!file.DeleteOperatorSection(u"超级管理员"_s));
        QCOMPARE(dir.readFile(u"system.dat"_s), stored);
        QCOMPARE(modeOf(path), 0444U);
        // No side file was left next to the read-only one.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{u"system.dat"_s});

        // With write permission back, a write succeeds and the file keeps its 0640 mode.
        QCOMPARE(::chmod(encodedPath.constData(), 0640), 0);
        QVERIFY(file.WriteOperatorDigest(u"超级管理员"_s, u"x"_s));
        QCOMPARE(modeOf(path), 0640U);
    }

    void routinesCollapseDoubledSeparators()
    {
        test::TestProgramDir dir;
        UserFile file(dir.path(), passPhrase(), test::quickKeyLimits());
        // The path with "//" and the one with "/" name the same file, so the value written through
        // one reads back through the other.
        QVERIFY(file.WriteKeyValue(dir.path() + u"//other.dat"_s, u"甲"_s, u"k"_s, u"v"_s));
        QVERIFY(QFileInfo::exists(dir.filePath(u"other.dat"_s)));
        QCOMPARE(file.ReadKeyValue(dir.path() + u"/other.dat"_s, u"甲"_s, u"k"_s), u"v"_s);
    }

    // The fixture is the default content enciphered under "another pass phrase": it reads
    // under that pass phrase, so only the pass phrase makes it unreadable below.
    void otherPassPhraseFixtureIsSound()
    {
        // The check of the fixture itself: if it did not read under its own pass phrase, the
        // failures in unreadableFileIsNeverOverwritten would prove nothing about the pass phrase.
        EncipheredFile other(QByteArrayLiteral("another pass phrase"), test::quickKeyLimits());
        const auto result =
            other.read(test::TestProgramDir::dataPath(u"system-other-passphrase.dat"_s));
        QCOMPARE(result.status, EncipheredFile::Status::Ok);
        QCOMPARE(result.plainBytes, gbk(defaultText(u"21232f297a57a5a743894a0e4a801fc3"_s)));
    }

    // Each row is a file UserFile must refuse: another pass phrase, one flipped bit in the text or
    // in the salt, a cut-off end, or GBK text that was never enciphered.
    void unreadableFileIsNeverOverwritten_data()
    {
        QTest::addColumn<QByteArray>("stored");

        QFile fixture(test::TestProgramDir::dataPath(u"system-other-passphrase.dat"_s));
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        QTest::newRow("another pass phrase") << fixture.readAll();

        // A good file is made here, in the _data slot, to be damaged in several ways.
        test::TestProgramDir dir;
        UserFile file(dir.path(), passPhrase(), test::quickKeyLimits());
        QVERIFY(seedDefaults(file));
        const QByteArray good = dir.readFile(u"system.dat"_s);
        QByteArray body = good;
        // Offset 70 lies past the 32 header bytes and the 24 nonce bytes named in
        // editKeepsTheSalt, so the flip lands in the enciphered text.
        body[70] = static_cast<char>(body[70] ^ 0x20);
        QTest::newRow("flipped byte in the text") << body;
        QByteArray salt = good;
        salt[16] = static_cast<char>(salt[16] ^ 0x01);
        QTest::newRow("flipped byte in the salt") << salt;
        // The last five bytes are cut off.
        QTest::newRow("truncated") << good.first(good.size() - 5);
        QTest::newRow("not enciphered") << gbk(defaultText(initialDigest()));
    }
    void unreadableFileIsNeverOverwritten()
    {
        QFETCH(QByteArray, stored);
        test::TestProgramDir dir;
        QVERIFY(dir.writeFile(u"system.dat"_s, stored));
        UserFile file(dir.path(), passPhrase(), test::quickKeyLimits());
        const QString path = file.UserFilePath();
        const QStringList kept{u"kept"_s};

        // Readers fail cleanly.
        QStringList names = kept;
        QVERIFY(!file.ReadSectionNames(path, names));
        QCOMPARE(names, kept);
        QVERIFY(!file.ReadSectionKeys(path, u"分类信息"_s, names));
        QCOMPARE(names, kept);
        QCOMPARE(file.ReadKeyValue(path, u"超级管理员"_s, u"口令"_s, u"默认"_s), u"默认"_s);
        QCOMPARE(file.ReadOperatorDigest(u"超级管理员"_s), QString());
        // A failed LoadCategories leaves CategoryNameList as it was, while LoadOperators below
        // still reports 0.
        file.CategoryNameList = kept;
        QVERIFY(!file.LoadCategories());
        QCOMPARE(file.CategoryNameList, kept);
        QCOMPARE(file.LoadOperators(), 0);
        QVERIFY(!file.holdsOperator(path));

        // Writers refuse, and the file keeps its bytes.
        QVERIFY(!file.WriteKeyValue(path, u"超级管理员"_s, u"口令"_s, u"x"_s));
        QVERIFY(!file.WriteOperatorDigest(u"超级管理员"_s, u"x"_s));
        QVERIFY(!file.WriteOperatorAccount(u"甲"_s, u"x"_s, u"网管"_s));
        QVERIFY(!seedDefaults(file));
        QVERIFY(!file.DeleteSection(path, u"分类信息"_s));
        QVERIFY(!file.DeleteOperatorSection(u"超级管理员"_s));
        // Every writer refused, so the unreadable file was neither replaced by a fresh one nor
        // joined by another file.
        QCOMPARE(dir.readFile(u"system.dat"_s), stored);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{u"system.dat"_s});
    }

    // EnsureDirectoryPath creates missing parents and also succeeds when the directory already
    // exists; it fails when any part of the path is a regular file, or when the path is empty.
    void ensureDirectoryPath()
    {
        test::TestProgramDir dir;
        const QString nested = dir.filePath(u"a/b/c"_s);
        QVERIFY(UserFile::EnsureDirectoryPath(nested));
        QVERIFY(QFileInfo(nested).isDir());
        QVERIFY(UserFile::EnsureDirectoryPath(nested)); // already there
        QVERIFY(dir.writeFile(u"plain"_s, "x"));
        QVERIFY(!UserFile::EnsureDirectoryPath(dir.filePath(u"plain/sub"_s)));
        QVERIFY(!UserFile::EnsureDirectoryPath(dir.filePath(u"plain"_s)));
        QVERIFY(!UserFile::EnsureDirectoryPath(QString()));
    }
};

// QTEST_GUILESS_MAIN runs the slots without a GUI application; the .moc include is needed because
// the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestUserFile)
#include "tst_userfile.moc"
