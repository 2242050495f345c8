#include "TestProgramDir.h"
#include "platform/SkinFile.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <sys/stat.h>

using namespace quorvel;
using namespace Qt::StringLiterals;

namespace {
constexpr qint64 NoSkin = -1;
}

// What counts as a skin, decided without a window: the settings dialog refuses anything
// else before the look or the stored choice changes.
class TestSkinFile : public QObject
{
    Q_OBJECT

private slots:
    // `name` in the folder of the shipped skins, or, when `bytes` is not null, a file of
    // the test's own with those bytes; "pipe" and "folder" stand for what they say.
    void whatIsASkin_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("background"); // -1: no skin
        QTest::newRow("the default skin") << u"mxskin21.skn"_s << QByteArray() << qint64{0xdfe8f1};
        QTest::newRow("the night skin") << u"night.skn"_s << QByteArray() << qint64{0x2b323b};
        QTest::newRow("the skins' README, a text beside them")
            << u"README.md"_s << QByteArray() << NoSkin;
        QTest::newRow("a declaration alone")
            << u"own.skn"_s << "/*quorvel-skin background:#ABCDEF*/"_ba << qint64{0xabcdef};
        QTest::newRow("a style sheet without the declaration")
            << u"own.skn"_s << "QDialog { background-color: #203040; }\n"_ba << NoSkin;
        QTest::newRow("a pipe named like a skin") << u"pipe"_s << ""_ba << NoSkin;
        QTest::newRow("a folder") << u"folder"_s << ""_ba << NoSkin;
        QTest::newRow("missing") << u"missing.skn"_s << ""_ba << NoSkin;
    }
    void whatIsASkin()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, background);
        test::TestProgramDir dir;
        QString path = QDir(QStringLiteral(QUORVEL_SKINS_DIR)).filePath(name);
        if (!bytes.isNull()) {
            path = dir.filePath(name);
            if (name == u"pipe")
                QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
            else if (name == u"folder")
                QVERIFY(QDir(dir.path()).mkdir(name));
            else if (name != u"missing.skn")
                QVERIFY(dir.writeFile(name, bytes));
        }
        const std::optional<SkinFile> skin = SkinFile::read(path);
        QCOMPARE(skin.has_value(), background != NoSkin);
        if (!skin)
            return;
        QCOMPARE(qint64{skin->background()}, background);
        QVERIFY(!skin->styleSheet().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSkinFile)
#include "tst_skinfile.moc"
