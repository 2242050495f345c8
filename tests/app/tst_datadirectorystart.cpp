#include "ScriptedMessages.h"
#include "TestProgramDir.h"
#include "WithoutWriteAccess.h"
#include "app/DataDirectoryStart.h"
#include "platform/Gbk.h"
#include "storage/SettingsFile.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <optional>
#include <sys/stat.h>

using namespace quorvel;
using namespace Qt::StringLiterals;

namespace {

// How the copy is started, and what its data directory holds before.
enum class Start { Installed, DirOption, MineIniBeside };
enum class Before { Nothing, CafeFiles, FileInTheWay, ReadOnlyFolder };

// The demo settings of a first start, as "mine.ini" holds them in GBK.
const QByteArray DemoSettings =
    *Gbk::encode(u"[基本]\r\n名称=示例网吧\r\n机器=20\r\n"
                 u"[费率]\r\n最小费率=2\r\n最小时间=60\r\n类型=1\r\n"_s);

} // namespace

Q_DECLARE_METATYPE(Start)
Q_DECLARE_METATYPE(Before)

// The start's rules for the data directory: where it lies, what a first start puts there
// and says, and a directory the program cannot work in, after which the program ends
// with exit code 1.
class TestDataDirectoryStart : public QObject
{
    Q_OBJECT

    std::optional<test::TestProgramDir> tree;

    [[nodiscard]] QString at(const QString& name) const { return tree->filePath(name); }

    // The places of a copy in usr/bin, or of a portable one in cafe/ beside its "mine.ini";
    // the user's data directory is home/Quorvel, `--dir` names data/.
    [[nodiscard]] ProgramPlaces placesFor(Start start) const
    {
        switch (start) {
        case Start::Installed:
            return ProgramPlaces::choose(at(u"usr/bin"_s), QString(), at(u"home/Quorvel"_s),
                                         u"../share/quorvel"_s);
        case Start::DirOption:
            return ProgramPlaces::choose(at(u"usr/bin"_s), at(u"data"_s), at(u"home/Quorvel"_s),
                                         u"../share/quorvel"_s);
        case Start::MineIniBeside:
            return ProgramPlaces::choose(at(u"cafe"_s), QString(), at(u"home/Quorvel"_s),
                                         u"../share/quorvel"_s);
        }
        return {};
    }

private slots:
    void init()
    {
        // A start makes the files of the whole process private; each case begins with the
        // usual mask, as a shell gives it.
        ::umask(022);
        tree.emplace();
        QVERIFY(QDir(tree->path()).mkpath(u"usr/bin"_s));
        QVERIFY(QDir(tree->path()).mkpath(u"usr/share/quorvel/Skins"_s));
        QVERIFY(QDir(tree->path()).mkpath(u"cafe"_s));
        QVERIFY(tree->writeFile(u"cafe/mine.ini"_s, QByteArrayLiteral("[x]\r\n")));
    }

    void cleanup() { tree.reset(); }

    void theDataDirectory_data()
    {
        QTest::addColumn<Start>("start");
        QTest::addColumn<Before>("before");
        QTest::addColumn<QString>("dataDir");
        QTest::addColumn<bool>("starts");
        // What "mine.ini" holds afterwards; empty: none there.
        QTest::addColumn<QByteArray>("settings");
        // The message, as "title|text", with @ for the data directory; empty: none.
        QTest::addColumn<QString>("message");

        const QString whereDataLives =
            u"信息|本程序的数据（设置、操作员、计时和帐目）保存在文件夹“@”中。"
            u"请定期备份这个文件夹。"_s;
        const QString cannotCreate =
            u"错误|无法建立数据文件夹“@”，程序没有启动。请检查这个位置能否写入，"
            u"或者用 --dir 指定另一个文件夹。"_s;
        QTest::newRow("installed, first start")
            << Start::Installed << Before::Nothing << u"home/Quorvel"_s << true << DemoSettings
            << whereDataLives;
        QTest::newRow("installed, a café's files there")
            << Start::Installed << Before::CafeFiles << u"home/Quorvel"_s << true << QByteArray()
            << QString();
        QTest::newRow("installed, cannot be created")
            << Start::Installed << Before::FileInTheWay << u"home/Quorvel"_s << false
            << QByteArray() << cannotCreate;
        QTest::newRow("installed, read-only")
            << Start::Installed << Before::ReadOnlyFolder << u"home/Quorvel"_s << false
            << QByteArray()
            << u"错误|无法在数据文件夹“@”中写入设置文件“mine.ini”，程序没有启动。"
               u"请检查这个文件夹能否写入。"_s;
        QTest::newRow("--dir") << Start::DirOption << Before::Nothing << u"data"_s << true
                               << QByteArray() << QString();
        QTest::newRow("--dir, cannot be created")
            << Start::DirOption << Before::FileInTheWay << u"data"_s << false << QByteArray()
            << cannotCreate;
        QTest::newRow("mine.ini beside the program")
            << Start::MineIniBeside << Before::Nothing << u"cafe"_s << true
            << QByteArrayLiteral("[x]\r\n") << QString();
    }
    void theDataDirectory()
    {
        QFETCH(Start, start);
        QFETCH(Before, before);
        QFETCH(QString, dataDir);
        QFETCH(bool, starts);
        QFETCH(QByteArray, settings);
        QFETCH(QString, message);
        const QString dir = at(dataDir);
        switch (before) {
        case Before::Nothing:
            break;
        case Before::CafeFiles:
            QVERIFY(QDir().mkpath(dir));
            QVERIFY(tree->writeFile(dataDir + u"/system.dat"_s, QByteArrayLiteral("operators")));
            break;
        case Before::FileInTheWay:
            // A file where a folder above the data directory should be: no one can make it.
            QVERIFY(tree->writeFile(QFileInfo(dataDir).path() == u"."_s ? dataDir : u"home"_s,
                                    QByteArrayLiteral("a file")));
            break;
        case Before::ReadOnlyFolder:
            QVERIFY(QDir().mkpath(dir));
            break;
        }

        const ProgramPlaces places = placesFor(start);
        QCOMPARE(places.dataDir, dir);
        test::ScriptedMessages messages;
        DataDirectoryStart dataDirectory(places, messages);
        bool prepared = false;
        {
            std::optional<test::WithoutWriteAccess> readOnly;
            if (before == Before::ReadOnlyFolder)
                readOnly.emplace(dir, tree->path());
            if (!message.isEmpty())
                messages.answerNext(MessageAnswer::Ok);
            prepared = dataDirectory.prepare();
            // Said once the first window is up.
            dataDirectory.tellWhereDataLives();
        }
        QCOMPARE(prepared, starts);
        QCOMPARE(QFileInfo(dir).isDir(), before != Before::FileInTheWay);
        QCOMPARE(tree->readFile(dataDir + u"/mine.ini"_s), settings);
        QStringList expected;
        if (!message.isEmpty())
            expected.append(QString(message).replace(u"@"_s, QDir::toNativeSeparators(dir)));
        QStringList shown;
        for (const test::ScriptedMessages::Shown& box : messages.shown()) {
            QCOMPARE(box.icon, starts ? MessageIcon::Information : MessageIcon::Stop);
            shown.append(box.title + u'|' + box.text);
        }
        QCOMPARE(shown, expected);

        // The next start finds everything in place and says nothing.
        if (starts) {
            test::ScriptedMessages next;
            DataDirectoryStart again(placesFor(start), next);
            QVERIFY(again.prepare());
            again.tellWhereDataLives();
            QCOMPARE(next.shown().size(), 0);
            QCOMPARE(tree->readFile(dataDir + u"/mine.ini"_s), settings);
        }
    }

    // The café's files are for the account that runs the program: a folder it makes, and
    // the installed copy's own, shut out every other account; a folder named with "--dir"
    // keeps its mode, and the start says which of the café's files others can read there.
    void theFolderIsPrivate_data()
    {
        QTest::addColumn<Start>("start");
        // The folder's mode before the start and the mode of a "system.dat" in it; 0: none.
        QTest::addColumn<int>("folderBefore");
        QTest::addColumn<int>("fileBefore");
        QTest::addColumn<int>("folderAfter");
        QTest::addColumn<bool>("warned");
        QTest::newRow("installed, first start") << Start::Installed << 0 << 0 << 0700 << false;
        QTest::newRow("installed, an older copy's folder")
            << Start::Installed << 0755 << 0644 << 0700 << false;
        QTest::newRow("--dir, made") << Start::DirOption << 0 << 0 << 0700 << false;
        QTest::newRow("--dir, readable files") << Start::DirOption << 0755 << 0644 << 0755 << true;
        QTest::newRow("--dir, private files") << Start::DirOption << 0755 << 0600 << 0755 << false;
        QTest::newRow("--dir, a private folder")
            << Start::DirOption << 0700 << 0644 << 0700 << false;
    }
    void theFolderIsPrivate()
    {
        QFETCH(Start, start);
        QFETCH(int, folderBefore);
        QFETCH(int, fileBefore);
        QFETCH(int, folderAfter);
        QFETCH(bool, warned);
        const ProgramPlaces places = placesFor(start);
        const auto modeOf = [](const QString& path) {
            struct stat status
            {};
            return ::stat(QFile::encodeName(path).constData(), &status) == 0
                       ? static_cast<int>(status.st_mode & 0777)
                       : -1;
        };
        if (folderBefore != 0) {
            QVERIFY(QDir().mkpath(places.dataDir));
            QVERIFY(::chmod(QFile::encodeName(places.dataDir).constData(), folderBefore) == 0);
        }
        if (fileBefore != 0) {
            const QString file = places.dataDir + u"/system.dat"_s;
            QVERIFY(tree->writeFile(QDir(tree->path()).relativeFilePath(file), "operators"));
            QVERIFY(::chmod(QFile::encodeName(file).constData(), fileBefore) == 0);
        }

        test::ScriptedMessages messages;
        if (warned)
            messages.answerNext(MessageAnswer::Ok);
        QVERIFY(DataDirectoryStart(places, messages).prepare());
        QCOMPARE(modeOf(places.dataDir), folderAfter);
        QStringList shown;
        for (const test::ScriptedMessages::Shown& box : messages.shown()) {
            if (box.title != u"信息"_s)
                shown.append(box.title + u'|' + box.text);
        }
        QCOMPARE(shown, warned ? QStringList{u"警告|数据文件夹“"_s +
                                             QDir::toNativeSeparators(places.dataDir) +
                                             u"”中的文件“system.dat”本机的其他账户也能读取。"
                                             u"请只让本账户读写它们，例如：chmod 600 "
                                             u"system.dat。"_s}
                               : QStringList());
    }

    // The first start's settings, as the main window reads them: a café with machines and
    // a tariff to show.
    void theDemoSettingsReadBack()
    {
        test::ScriptedMessages messages;
        QVERIFY(DataDirectoryStart(placesFor(Start::Installed), messages).prepare());
        SettingsFile settings(at(u"home/Quorvel"_s));
        QCOMPARE(settings.cafeName(), u"示例网吧"_s);
        settings.LoadMachineCount();
        settings.LoadBillingSettings();
        QCOMPARE(settings.MachineCount, 20);
        QCOMPARE(settings.BillingSettings.UnitPrice, 2.0F);
        QCOMPARE(settings.BillingSettings.UnitMinutes, 60);
        QCOMPARE(settings.BillingSettings.ChargeMode, u"1"_s);
    }
};

QTEST_MAIN(TestDataDirectoryStart)
#include "tst_datadirectorystart.moc"
