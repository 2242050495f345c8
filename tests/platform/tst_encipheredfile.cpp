#include "TestProgramDir.h"
#include "platform/EncipheredFile.h"

#include <QFile>
#include <QTest>
#include <QtEndian>

using namespace quorvel;

namespace {

const QByteArray PassPhrase = QByteArrayLiteral("test pass phrase");

std::uint32_t u32At(const QByteArray& bytes, qsizetype offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

} // namespace

class TestEncipheredFile : public QObject
{
    Q_OBJECT

private:
    test::TestProgramDir dir_;
    // One object for the whole test, as in the program: the key of a salt is derived once.
    EncipheredFile cipher_{PassPhrase};
    // A sample file, written once; each damaging test works on a copy.
    QByteArray sample_;

    QString path(const QString& name) const { return dir_.filePath(name); }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        QVERIFY(cipher_.write(path(QStringLiteral("sample.dat")),
                              QByteArrayLiteral("[a]\r\nk=v\r\n"), std::nullopt));
        sample_ = dir_.readFile(QStringLiteral("sample.dat"));
    }

    void roundTrip_data()
    {
        QTest::addColumn<QByteArray>("plain");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("gbk lines") << QByteArray("[\xb7\xd6\xc0\xe0\xd0\xc5\xcf\xa2]\r\nk=v\r\n");
        QTest::newRow("nul and high bytes") << QByteArray("\0\x01\xff\x80\0", 5);
        QTest::newRow("200 KiB") << QByteArray(200 * 1024, 'x');
    }
    void roundTrip()
    {
        QFETCH(QByteArray, plain);
        const QString file = path(QStringLiteral("roundtrip.dat"));
        QVERIFY(cipher_.write(file, plain, std::nullopt));

        const auto result = cipher_.read(file);
        QCOMPARE(result.status, EncipheredFile::Status::Ok);
        QCOMPARE(result.plainBytes, plain);
        QVERIFY(result.header);
        // Another object with the same pass phrase reads it too: nothing depends on the cache.
        EncipheredFile other(PassPhrase);
        QCOMPARE(other.read(file).plainBytes, plain);
    }

    void headerLayout()
    {
        const QString file = path(QStringLiteral("layout.dat"));
        const QByteArray plain("[a]\r\nk=v\r\n");
        QVERIFY(cipher_.write(file, plain, std::nullopt));
        const QByteArray first = dir_.readFile(QStringLiteral("layout.dat"));

        QCOMPARE(first.size(), 56 + plain.size() + 16);
        QCOMPARE(first.first(8), QByteArray("QVUSER1\0", 8));
        QCOMPARE(u32At(first, 8), 2u);      // Argon2id interactive: 2 passes
        QCOMPARE(u32At(first, 12), 65536u); // and 64 MiB
        QVERIFY(first.sliced(16, 16) != QByteArray(16, '\0'));

        const auto read = cipher_.read(file);
        QCOMPARE(read.status, EncipheredFile::Status::Ok);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(read.header->salt.data()), 16),
                 first.sliced(16, 16));

        // Written back with its header: same salt and limits, a new nonce, new ciphertext.
        QVERIFY(cipher_.write(file, plain, read.header));
        const QByteArray second = dir_.readFile(QStringLiteral("layout.dat"));
        QCOMPARE(second.size(), first.size());
        QCOMPARE(second.first(32), first.first(32));
        QVERIFY(second.sliced(32, 24) != first.sliced(32, 24));
        QVERIFY(second.sliced(56) != first.sliced(56));
        QCOMPARE(cipher_.read(file).plainBytes, plain);

        // A file written without a header gets a salt of its own.
        QVERIFY(cipher_.write(path(QStringLiteral("layout2.dat")), plain, std::nullopt));
        QVERIFY(dir_.readFile(QStringLiteral("layout2.dat")).sliced(16, 16) !=
                first.sliced(16, 16));
    }

    void missingFile()
    {
        const auto result = cipher_.read(path(QStringLiteral("nowhere.dat")));
        QCOMPARE(result.status, EncipheredFile::Status::Missing);
        QVERIFY(result.plainBytes.isEmpty());
        QVERIFY(!result.header);
    }

    void damagedFileIsUnreadable_data()
    {
        QTest::addColumn<QByteArray>("stored");
        const QByteArray& s = sample_;
        auto flipped = [&](qsizetype at) {
            QByteArray bytes = s;
            bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
            return bytes;
        };
        auto withU32 = [&](qsizetype at, quint32 value) {
            QByteArray bytes = s;
            qToLittleEndian<quint32>(value, bytes.data() + at);
            return bytes;
        };
        QTest::newRow("flipped magic") << flipped(0);
        QTest::newRow("flipped ops limit") << flipped(8);
        QTest::newRow("flipped memory limit") << flipped(13);
        QTest::newRow("flipped salt") << flipped(20);
        QTest::newRow("flipped nonce") << flipped(40);
        QTest::newRow("flipped ciphertext") << flipped(56);
        QTest::newRow("flipped tag") << flipped(s.size() - 1);
        QTest::newRow("truncated to nothing") << QByteArray();
        QTest::newRow("header only") << s.first(56);
        QTest::newRow("tag cut") << s.first(s.size() - 1);
        QTest::newRow("ciphertext cut") << s.first(60);
        QTest::newRow("byte appended") << QByteArray(s + 'x');
        QTest::newRow("absurd ops limit") << withU32(8, 0xFFFFFFFFu);
        QTest::newRow("zero ops limit") << withU32(8, 0);
        QTest::newRow("absurd memory limit") << withU32(12, 0xFFFFFFFFu);
        QTest::newRow("memory limit 1 GiB") << withU32(12, 1024 * 1024);
        QTest::newRow("zero memory limit") << withU32(12, 0);
    }
    void damagedFileIsUnreadable()
    {
        QFETCH(QByteArray, stored);
        QVERIFY(dir_.writeFile(QStringLiteral("damaged.dat"), stored));
        const auto result = cipher_.read(path(QStringLiteral("damaged.dat")));
        QCOMPARE(result.status, EncipheredFile::Status::Unreadable);
        QVERIFY(result.plainBytes.isEmpty());
        QVERIFY(!result.header);
    }

    void otherPassPhraseIsUnreadable()
    {
        QVERIFY(dir_.writeFile(QStringLiteral("other.dat"), sample_));
        EncipheredFile other(QByteArrayLiteral("test pass phrasf"));
        QCOMPARE(other.read(path(QStringLiteral("other.dat"))).status,
                 EncipheredFile::Status::Unreadable);
        EncipheredFile empty{QByteArray()};
        QCOMPARE(empty.read(path(QStringLiteral("other.dat"))).status,
                 EncipheredFile::Status::Unreadable);
    }

    void directoryIsUnreadable()
    {
        QCOMPARE(cipher_.read(dir_.path()).status, EncipheredFile::Status::Unreadable);
    }

    void writeIntoMissingDirectoryFails()
    {
        QVERIFY(!cipher_.write(path(QStringLiteral("no/such/dir/x.dat")), "x", std::nullopt));
    }
};

QTEST_GUILESS_MAIN(TestEncipheredFile)
#include "tst_encipheredfile.moc"
