#include "TestProgramDir.h"
#include "platform/ProgramPlaces.h"

#include <QDir>
#include <QTest>

using namespace quorvel;
using namespace Qt::StringLiterals;

using Kind = ProgramPlaces::Kind;

Q_DECLARE_METATYPE(ProgramPlaces::Kind)

// Where the skins, sounds and help are read from: the café's own copy in the data
// directory wins over the one the program came with.
class TestProgramPlaces : public QObject
{
    Q_OBJECT

    test::TestProgramDir root;

    [[nodiscard]] QString path(const QString& name) const { return root.filePath(name); }

    [[nodiscard]] bool make(const QString& file) const
    {
        return QDir(root.path()).mkpath(QFileInfo(path(file)).path()) &&
               root.writeFile(file, QByteArrayLiteral("x"));
    }

    [[nodiscard]] ProgramPlaces places() const
    {
        return ProgramPlaces{Kind::Installed, path(u"data"_s), path(u"share"_s)};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(make(u"data/Skins/night.skn"_s));
        QVERIFY(make(u"data/wav/欢迎再来.wav"_s));
        QVERIFY(make(u"share/Skins/mxskin21.skn"_s));
        QVERIFY(make(u"share/Skins/night.skn"_s));
        QVERIFY(make(u"share/wav/欢迎再来.wav"_s));
        QVERIFY(make(u"share/wav/01号.wav"_s));
        QVERIFY(make(u"share/help/index.htm"_s));
    }

    // A stored skin path as "mine.ini" holds it, and the file the program applies. The
    // path is relative to the program with either separator, or absolute.
    void storedSkinPaths_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected"); // relative to the test's folder; "" for none
        QTest::newRow("the café's own skin") << u"Skins\\night.skn"_s << u"data/Skins/night.skn"_s;
        QTest::newRow("the shipped skin")
            << u"Skins\\mxskin21.skn"_s << u"share/Skins/mxskin21.skn"_s;
        QTest::newRow("forward slashes") << u"Skins/night.skn"_s << u"data/Skins/night.skn"_s;
        QTest::newRow("absolute") << u"@share/Skins/night.skn"_s << u"share/Skins/night.skn"_s;
        QTest::newRow("missing everywhere") << u"Skins\\gone.skn"_s << u"share/Skins/gone.skn"_s;
        QTest::newRow("none stored") << QString() << QString();
    }
    void storedSkinPaths()
    {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        stored.replace(u"@"_s, root.path() + u'/');
        QCOMPARE(places().skinFile(stored), expected.isEmpty() ? QString() : path(expected));
    }

    void shippedFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("sound of the café's own")
            << u"wav/欢迎再来.wav"_s << u"data/wav/欢迎再来.wav"_s;
        QTest::newRow("sound only shipped") << u"wav/01号.wav"_s << u"share/wav/01号.wav"_s;
        QTest::newRow("help") << u"help/index.htm"_s << u"share/help/index.htm"_s;
        QTest::newRow("skins folder") << u"Skins"_s << u"data/Skins"_s;
    }
    void shippedFiles()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(places().sharedFile(name), path(expected));
    }

    // How a start chooses: `--dir` names a portable copy's folder; without it, a "mine.ini"
    // beside the executable makes its folder the portable copy's; else the copy is
    // installed and its data lies in the user's data directory. The shipped files lie in
    // the installation's shared folder where there is one, else beside the executable.
    void choosingThePlaces_data()
    {
        QTest::addColumn<QString>("executableDir");
        QTest::addColumn<QString>("dirOption");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("dataDir");
        QTest::addColumn<QString>("sharedDir");
        QTest::newRow("installed") << u"usr/bin"_s << QString() << Kind::Installed
                                   << u"home/.local/share/Quorvel"_s << u"usr/share/quorvel"_s;
        QTest::newRow("installed, --dir")
            << u"usr/bin"_s << u"@cafe"_s << Kind::Portable << u"cafe"_s << u"usr/share/quorvel"_s;
        QTest::newRow("build tree")
            << u"build/bin"_s << QString() << Kind::Portable << u"build/bin"_s << u"build/bin"_s;
        QTest::newRow("build tree, --dir")
            << u"build/bin"_s << u"@cafe/"_s << Kind::Portable << u"cafe"_s << u"build/bin"_s;
        QTest::newRow("no mine.ini beside, no shared folder")
            << u"opt/bin"_s << QString() << Kind::Installed << u"home/.local/share/Quorvel"_s
            << u"opt/bin"_s;
    }
    void choosingThePlaces()
    {
        QFETCH(QString, executableDir);
        QFETCH(QString, dirOption);
        QFETCH(Kind, kind);
        QFETCH(QString, dataDir);
        QFETCH(QString, sharedDir);
        test::TestProgramDir tree;
        const auto at = [&tree](const QString& name) { return tree.filePath(name); };
        QVERIFY(QDir(tree.path()).mkpath(u"usr/bin"_s));
        QVERIFY(QDir(tree.path()).mkpath(u"usr/share/quorvel/Skins"_s));
        QVERIFY(QDir(tree.path()).mkpath(u"build/bin"_s));
        QVERIFY(tree.writeFile(u"build/bin/mine.ini"_s, QByteArrayLiteral("[基本]\r\n")));
        QVERIFY(QDir(tree.path()).mkpath(u"opt/bin"_s));
        dirOption.replace(u"@"_s, tree.path() + u'/');

        const ProgramPlaces places =
            ProgramPlaces::choose(at(executableDir), dirOption, at(u"home/.local/share/Quorvel"_s),
                                  u"../share/quorvel"_s);
        QCOMPARE(places.kind, kind);
        QCOMPARE(places.dataDir, at(dataDir));
        QCOMPARE(places.sharedDir, at(sharedDir));
    }
};

QTEST_GUILESS_MAIN(TestProgramPlaces)
#include "tst_programplaces.moc"
