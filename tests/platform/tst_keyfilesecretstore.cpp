#include "TestProgramDir.h"
#include "WithoutWriteAccess.h"
#include "platform/KeyFileSecretStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorvel;
using namespace Qt::StringLiterals;
using Outcome = SecretStore::Outcome;

namespace {

uint modeOf(const QString& path)
{
    struct stat status
    {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// The umask of most desktops while it lives: what a key must not depend on.
class UsualUmask
{
public:
    UsualUmask() : before_(::umask(022)) {}
    ~UsualUmask() { ::umask(before_); }
    UsualUmask(const UsualUmask&) = delete;
    UsualUmask& operator=(const UsualUmask&) = delete;

private:
    mode_t before_;
};

const QString FolderA = u"/home/网吧/Quorvel 数据"_s;
const QString FolderB = u"/srv/quorvel/二号店"_s;

} // namespace

class TestKeyFileSecretStore : public QObject
{
    Q_OBJECT

private slots:
    // Each data folder has its own key, read back byte for byte, and one's write leaves the
    // other's alone; a folder never written has none.
    void keepsEachAccountApart()
    {
        test::TestProgramDir dir;
        KeyFileSecretStore store(dir.filePath(u"keys"_s));
        QString reason;
        QVERIFY(store.write(FolderA, "secret A\n\xff", reason));
        QVERIFY(store.write(FolderB, "secret B", reason));
        QVERIFY(store.write(FolderA, "secret A, anew", reason));

        const SecretStore::Lookup a = store.read(FolderA);
        QCOMPARE(a.outcome, Outcome::Found);
        QCOMPARE(a.secret, "secret A, anew"_ba);
        QCOMPARE(store.read(FolderB).secret, "secret B"_ba);
        QCOMPARE(store.read(u"/home/网吧/其他"_s).outcome, Outcome::NotFound);
        // A fresh store on the same folder, as at the next start.
        QCOMPARE(KeyFileSecretStore(dir.filePath(u"keys"_s)).read(FolderB).secret, "secret B"_ba);
        QCOMPARE(QDir(dir.filePath(u"keys"_s)).entryList(QDir::Files | QDir::Hidden).size(), 2);
        QVERIFY(QFileInfo(store.pathFor(FolderA))
                    .fileName()
                    .contains(QRegularExpression(u"^[0-9a-f]{64}$"_s)));
    }

    // The folder is the owner's alone, made so or closed when found open, and so is every
    // folder the store makes on the way; the key file is 0600 whatever it replaces.
    void theKeyIsTheOwnersAlone_data()
    {
        QTest::addColumn<QString>("folder");  // below the test's directory
        QTest::addColumn<uint>("folderMode"); // 0: the store makes it
        QTest::addColumn<uint>("fileMode");   // 0: no key file yet
        QTest::newRow("folders made") << u"config/Quorvel/keys"_s << 0U << 0U;
        QTest::newRow("folder there, 0755") << u"keys"_s << 0755U << 0U;
        QTest::newRow("folder there, 0777") << u"keys"_s << 0777U << 0U;
        QTest::newRow("key file there, 0644") << u"keys"_s << 0700U << 0644U;
    }
    void theKeyIsTheOwnersAlone()
    {
        QFETCH(QString, folder);
        QFETCH(uint, folderMode);
        QFETCH(uint, fileMode);
        test::TestProgramDir dir;
        const UsualUmask umask;
        const QString path = dir.filePath(folder);
        KeyFileSecretStore store(path);
        if (folderMode != 0) {
            QVERIFY(QDir().mkpath(path));
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), folderMode), 0);
        }
        if (fileMode != 0) {
            QFile old(store.pathFor(FolderA));
            QVERIFY(old.open(QIODevice::WriteOnly));
            QCOMPARE(old.write("old"), 3);
            old.close();
            QCOMPARE(::chmod(QFile::encodeName(old.fileName()).constData(), fileMode), 0);
        }

        QString reason;
        QVERIFY2(store.write(FolderA, "secret", reason), qPrintable(reason));
        QCOMPARE(modeOf(store.pathFor(FolderA)), 0600U);
        for (QString made = path; made != dir.path(); made = QFileInfo(made).path())
            QCOMPARE(modeOf(made), 0700U);
        QCOMPARE(store.read(FolderA).secret, "secret"_ba);
    }

    // A key file that others could read is still the key: it is read, and closed to them.
    void anOpenKeyFileIsReadAndClosed()
    {
        test::TestProgramDir dir;
        KeyFileSecretStore store(dir.filePath(u"keys"_s));
        QString reason;
        QVERIFY(store.write(FolderA, "secret", reason));
        const QByteArray path = QFile::encodeName(store.pathFor(FolderA));
        QCOMPARE(::chmod(path.constData(), 0644), 0);

        const SecretStore::Lookup lookup = store.read(FolderA);
        QCOMPARE(lookup.outcome, Outcome::Found);
        QCOMPARE(lookup.secret, "secret"_ba);
        QCOMPARE(modeOf(store.pathFor(FolderA)), 0600U);
    }

    void readingAKeyThatIsNotThere_data()
    {
        QTest::addColumn<QString>("inItsPlace"); // "": nothing; "folder"; "empty file"
        QTest::addColumn<bool>("folderMissing");
        QTest::addColumn<Outcome>("outcome");
        QTest::newRow("no folder") << QString() << true << Outcome::NotFound;
        QTest::newRow("no file") << QString() << false << Outcome::NotFound;
        QTest::newRow("a folder in its place") << u"folder"_s << false << Outcome::Unavailable;
        QTest::newRow("an empty file") << u"empty file"_s << false << Outcome::Unavailable;
    }
    void readingAKeyThatIsNotThere()
    {
        QFETCH(QString, inItsPlace);
        QFETCH(bool, folderMissing);
        QFETCH(Outcome, outcome);
        test::TestProgramDir dir;
        KeyFileSecretStore store(dir.filePath(u"keys"_s));
        if (!folderMissing)
            QVERIFY(QDir(dir.path()).mkdir(u"keys"_s));
        if (inItsPlace == u"folder"_s)
            QVERIFY(QDir().mkdir(store.pathFor(FolderA)));
        if (inItsPlace == u"empty file"_s)
            QVERIFY(QFile(store.pathFor(FolderA)).open(QIODevice::WriteOnly));

        const SecretStore::Lookup lookup = store.read(FolderA);
        QCOMPARE(lookup.outcome, outcome);
        QVERIFY(lookup.secret.isEmpty());
        if (outcome == Outcome::Unavailable)
            QVERIFY(lookup.reason.contains(store.pathFor(FolderA)));
    }

    // A key that cannot be kept is reported, with the place, and nothing is left half made.
    void aKeyThatCannotBeWrittenIsReported_data()
    {
        QTest::addColumn<bool>("fileInPlaceOfFolder");
        QTest::newRow("the folder above takes no new folder") << false;
        QTest::newRow("a file in place of the folder") << true;
    }
    void aKeyThatCannotBeWrittenIsReported()
    {
        QFETCH(bool, fileInPlaceOfFolder);
        test::TestProgramDir dir;
        QVERIFY(QDir(dir.path()).mkdir(u"config"_s));
        const QString folder = dir.filePath(u"config/keys"_s);
        KeyFileSecretStore store(folder);
        QString reason;
        if (fileInPlaceOfFolder) {
            QVERIFY(dir.writeFile(u"config/keys"_s, "not a folder"));
            QVERIFY(!store.write(FolderA, "secret", reason));
        } else {
            const test::WithoutWriteAccess closed(dir.filePath(u"config"_s), dir.path());
            QVERIFY(!store.write(FolderA, "secret", reason));
        }
        QVERIFY2(reason.contains(folder), qPrintable(reason));
        QCOMPARE(store.read(FolderA).outcome, Outcome::NotFound);
    }
};

QTEST_GUILESS_MAIN(TestKeyFileSecretStore)
#include "tst_keyfilesecretstore.moc"
