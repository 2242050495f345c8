/*
 * Tests the enciphered file store. An EncipheredFile built from a pass phrase and key-derivation
 * limits writes a 56-byte header (magic, ops and memory limits, salt, nonce), then the ciphertext,
 * then a 16-byte tag; read() gives back a status, the plain bytes and the parsed header. One
 * shared object with the quickest limits serves most slots, writing into one test directory whose
 * files stay from slot to slot. The sample it writes in initTestCase is the base of the damaged
 * copies. prepareKey() is checked through Preparation, which records whether the callback came and
 * whether it ran on another thread: for keys derived ahead, for files with nothing to derive for,
 * and for an object destroyed while deriving.
 */
#include "Patience.h"
#include "TestKeyLimits.h"
#include "TestProgramDir.h"
#include "platform/EncipheredFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QtEndian>
#include <atomic>
#include <memory>
#include <sys/stat.h>
#include <thread>

using namespace quorvel;

namespace {

// Every object meant to read the files uses this phrase; the wrong-phrase checks differ from it
// only in the last letter.
const QByteArray PassPhrase = QByteArrayLiteral("test pass phrase");
// Plain text of the standard-limits file; preparedKeyReadsTheFile compares its read against this,
// so it must match what standardFile() writes.
const QByteArray StandardPlain = QByteArrayLiteral("[s]\r\nk=v\r\n");

// Reads the little-endian 32-bit field at offset, the form the header stores its limits in; the
// caller keeps offset + 4 within bytes.
std::uint32_t u32At(const QByteArray& bytes, qsizetype offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

// What a prepareKey() call reported: whether its `whenDone` came, and on which thread.
struct Preparation
{
    std::atomic<bool> done{false};
    std::atomic<bool> onWorkerThread{false};

    // Builds the callback for prepareKey(). It remembers the asking thread, so a callback run
    // inline leaves onWorkerThread false. It captures this, so the Preparation must outlive any
    // call of the callback.
    std::function<void()> whenDone()
    {
        const std::thread::id caller = std::this_thread::get_id();
        return [this, caller] {
            onWorkerThread = std::this_thread::get_id() != caller;
            done = true;
        };
    }
};

} // namespace

// QTest runs the slots in declaration order on this one object, so files made by one slot
// (sample.dat, standard.dat, other.dat) are still there for later ones.
class TestEncipheredFile : public QObject
{
    Q_OBJECT

private:
    test::TestProgramDir dir_;
    // One object for the whole test, as in the program: the key of a salt is derived once.
    // Its files take the smallest limits; the standard ones are checked in headerLayout.
    EncipheredFile cipher_{PassPhrase, test::quickKeyLimits()};
    // A sample file, written once; each damaging test works on a copy.
    QByteArray sample_;

    QString path(const QString& name) const { return dir_.filePath(name); }

    // A file with the program's limits, whose key takes a noticeable while to derive;
    // written once. Empty when it could not be written.
    [[nodiscard]] QString standardFile()
    {
        const QString file = path(QStringLiteral("standard.dat"));
        // Written only when absent, so the slow standard-limits derivation for writing happens
        // once per run, whichever of its two callers comes first.
        if (!QFileInfo::exists(file) &&
            !EncipheredFile(PassPhrase).write(file, StandardPlain, std::nullopt))
            return QString();
        return file;
    }

private slots:
    void initTestCase()
    {
        // Every slot writes into dir_, and damagedFileIsUnreadable_data builds its rows from
        // sample_, so both are set up here; QTest runs this before any _data function.
        QVERIFY(dir_.isValid());
        QVERIFY(cipher_.write(path(QStringLiteral("sample.dat")),
                              QByteArrayLiteral("[a]\r\nk=v\r\n"), std::nullopt));
        // Read back as stored: 56 header bytes, 10 cipher bytes and a 16-byte tag, 82 bytes in
        // all.
        sample_ = dir_.readFile(QStringLiteral("sample.dat"));
    }

    void roundTrip_data()
    {
        QTest::addColumn<QByteArray>("plain");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("gbk lines") << QByteArray("[\xb7\xd6\xc0\xe0\xd0\xc5\xcf\xa2]\r\nk=v\r\n");
        // The length 5 is passed so that the array keeps its embedded nul bytes instead of
        // stopping at the first one.
        QTest::newRow("nul and high bytes") << QByteArray("\0\x01\xff\x80\0", 5);
        QTest::newRow("200 KiB") << QByteArray(200 * 1024, 'x');
    }
    void roundTrip()
    {
        QFETCH(QByteArray, plain);
        const QString file = path(QStringLiteral("roundtrip.dat"));
        // Every row writes to the same file, so each relies on write() replacing it whole.
        QVERIFY(cipher_.write(file, plain, std::nullopt));

        const auto result = cipher_.read(file);
        QCOMPARE(result.status, EncipheredFile::Status::Ok);
        QCOMPARE(result.plainBytes, plain);
        QVERIFY(result.header);
        // Another object with the same pass phrase reads it too: nothing depends on the cache.
        EncipheredFile other(PassPhrase);
        QCOMPARE(other.read(file).plainBytes, plain);
    }

    void headerLayout_data()
    {
        QTest::addColumn<bool>("standardLimits");
        QTest::addColumn<quint32>("opsLimit");
        QTest::addColumn<quint32>("memoryLimitKiB");
        QTest::newRow("the program's: interactive, 2 passes over 64 MiB") << true << 2u << 65536u;
        QTest::newRow("the tests': 1 pass over 8 KiB") << false << 1u << 8u;
    }
    void headerLayout()
    {
        QFETCH(bool, standardLimits);
        QFETCH(quint32, opsLimit);
        QFETCH(quint32, memoryLimitKiB);
        EncipheredFile cipher(PassPhrase, standardLimits ? KeyDerivationLimits::standard()
                                                         : test::quickKeyLimits());
        const QString file = path(QStringLiteral("layout.dat"));
        const QByteArray plain("[a]\r\nk=v\r\n");
        QVERIFY(cipher.write(file, plain, std::nullopt));
        const QByteArray first = dir_.readFile(QStringLiteral("layout.dat"));

        // 56 header bytes, ciphertext as long as the plain text, and a 16-byte tag: for the
        // 10-byte plain text, 82 bytes.
        QCOMPARE(first.size(), 56 + plain.size() + 16);
        QCOMPARE(first.first(8), QByteArray("QVUSER1\0", 8));
        // The stored limits are the writing object's own: 2 passes and 65536 KiB for the standard
        // limits, 1 and 8 for the tests'.
        QCOMPARE(u32At(first, 8), opsLimit);
        QCOMPARE(u32At(first, 12), memoryLimitKiB);
        // Bytes 16 to 32 are the salt; it is random, so all zeros would mean it was never filled.
        QVERIFY(first.sliced(16, 16) != QByteArray(16, '\0'));
        // An object with other limits for its new files reads it all the same.
        EncipheredFile reader(PassPhrase, standardLimits ? test::quickKeyLimits()
                                                         : KeyDerivationLimits::standard());
        QCOMPARE(reader.read(file).plainBytes, plain);

        const auto read = cipher.read(file);
        QCOMPARE(read.status, EncipheredFile::Status::Ok);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(read.header->salt.data()), 16),
                 first.sliced(16, 16));

        // Written back with its header: same salt and limits, a new nonce, new ciphertext.
        QVERIFY(cipher.write(file, plain, read.header));
        const QByteArray second = dir_.readFile(QStringLiteral("layout.dat"));
        QCOMPARE(second.size(), first.size());
        // The first 32 bytes hold the magic, both limits and the salt; the 24 bytes after them are
        // the nonce.
        QCOMPARE(second.first(32), first.first(32));
        QVERIFY(second.sliced(32, 24) != first.sliced(32, 24));
        // Under a new nonce the same plain text enciphers to different bytes.
        QVERIFY(second.sliced(56) != first.sliced(56));
        QCOMPARE(cipher.read(file).plainBytes, plain);

        // A file written without a header gets a salt of its own.
        QVERIFY(cipher.write(path(QStringLiteral("layout2.dat")), plain, std::nullopt));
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
        // The rows copy sample_, which initTestCase has already filled.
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
        // Byte 13 is the second byte of the little-endian memory limit, so the flip turns 8 KiB
        // into 264 KiB. That is below the 64 MiB the standard limits use, so no range check
        // rejects it; the read must fail through the key derived from it.
        QTest::newRow("flipped memory limit") << flipped(13);
        QTest::newRow("flipped salt") << flipped(20);
        QTest::newRow("flipped nonce") << flipped(40);
        QTest::newRow("flipped ciphertext") << flipped(56);
        // The last byte belongs to the 16-byte tag.
        QTest::newRow("flipped tag") << flipped(s.size() - 1);
        QTest::newRow("truncated to nothing") << QByteArray();
        QTest::newRow("header only") << s.first(56);
        QTest::newRow("tag cut") << s.first(s.size() - 1);
        // Of the 82-byte sample, 60 bytes leave only 4 after the header, fewer than a tag needs.
        QTest::newRow("ciphertext cut") << s.first(60);
        QTest::newRow("byte appended") << QByteArray(s + 'x');
        QTest::newRow("absurd ops limit") << withU32(8, 0xFFFFFFFFu);
        QTest::newRow("zero ops limit") << withU32(8, 0);
        QTest::newRow("absurd memory limit") << withU32(12, 0xFFFFFFFFu);
        // 1024 * 1024 KiB is 1 GiB; the read refuses it, although it accepts the 64 MiB of the
        // standard limits.
        QTest::newRow("memory limit 1 GiB") << withU32(12, 1024 * 1024);
        QTest::newRow("zero memory limit") << withU32(12, 0);
    }
    void damagedFileIsUnreadable()
    {
        QFETCH(QByteArray, stored);
        QVERIFY(dir_.writeFile(QStringLiteral("damaged.dat"), stored));
        const auto result = cipher_.read(path(QStringLiteral("damaged.dat")));
        // A failed read gives back neither bytes nor a header.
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
        // An empty pass phrase fails the same way on this file.
        EncipheredFile empty{QByteArray()};
        QCOMPARE(empty.read(path(QStringLiteral("other.dat"))).status,
                 EncipheredFile::Status::Unreadable);
    }

    void directoryIsUnreadable()
    {
        // A path that exists but is not a file counts as Unreadable, not Missing.
        QCOMPARE(cipher_.read(dir_.path()).status, EncipheredFile::Status::Unreadable);
    }

    void writeIntoMissingDirectoryFails()
    {
        QVERIFY(!cipher_.write(path(QStringLiteral("no/such/dir/x.dat")), "x", std::nullopt));
    }

    // --- keys prepared ahead, on a worker thread

    void preparedKeyReadsTheFile_data()
    {
        QTest::addColumn<bool>("standardLimits");
        QTest::addColumn<bool>("waitForIt");
        // With the standard limits a read right away comes while the key is still being
        // derived, and must wait for it.
        QTest::newRow("read at once, standard limits") << true << false;
        // Here the reader's own limits differ from the sample's; as headerLayout shows, the limits
        // stored in the file's header are the ones that count.
        QTest::newRow("read once it is ready") << false << true;
    }
    void preparedKeyReadsTheFile()
    {
        QFETCH(bool, standardLimits);
        QFETCH(bool, waitForIt);
        const QString file = standardLimits ? standardFile() : path(QStringLiteral("sample.dat"));
        const QByteArray plain = standardLimits ? StandardPlain : QByteArray("[a]\r\nk=v\r\n");
        QVERIFY(!file.isEmpty());
        Preparation preparation;
        EncipheredFile reader(PassPhrase);
        // Returns at once; the key is derived on a worker thread, and whenDone is called there
        // once the key is handed over.
        reader.prepareKey(file, preparation.whenDone());
        if (waitForIt)
            QTRY_VERIFY_WITH_TIMEOUT(preparation.done, test::PatienceMs);

        const auto result = reader.read(file);
        QCOMPARE(result.status, EncipheredFile::Status::Ok);
        QCOMPARE(result.plainBytes, plain);
        // The worker says so just after handing over the key.
        QTRY_VERIFY_WITH_TIMEOUT(preparation.done, test::PatienceMs);
        QVERIFY(preparation.onWorkerThread);
    }

    void preparedKeyOfAnotherPassPhraseReadsNothing()
    {
        QVERIFY(dir_.writeFile(QStringLiteral("other.dat"), sample_));
        Preparation preparation;
        EncipheredFile other(QByteArrayLiteral("test pass phrasf"));
        // The key prepared ahead comes from the wrong phrase, and the read below reports
        // Unreadable just as it would without it.
        other.prepareKey(path(QStringLiteral("other.dat")), preparation.whenDone());
        QTRY_VERIFY_WITH_TIMEOUT(preparation.done, test::PatienceMs);
        QCOMPARE(other.read(path(QStringLiteral("other.dat"))).status,
                 EncipheredFile::Status::Unreadable);
    }

    void preparedNewFileTakesThePreparedSaltOnce()
    {
        const QString file = path(QStringLiteral("new.dat"));
        const QString elsewhere = path(QStringLiteral("elsewhere.dat"));
        // Removed first, so that the preparation finds no file and derives a key for a salt of its
        // own.
        QFile::remove(file);
        Preparation preparation;
        EncipheredFile cipher(PassPhrase, test::quickKeyLimits());
        cipher.prepareKey(file, preparation.whenDone());
        QTRY_VERIFY_WITH_TIMEOUT(preparation.done, test::PatienceMs);
        QVERIFY(preparation.onWorkerThread); // a key was derived for the file to come

        // Another new file gets a salt of its own; the prepared one waits for its file, even
        // past a write that fails.
        QVERIFY(cipher.write(elsewhere, "b", std::nullopt));
        QVERIFY(!cipher.write(path(QStringLiteral("no/such/dir/x.dat")), "c", std::nullopt));
        QVERIFY(cipher.write(file, "a", std::nullopt));
        // Bytes 16 to 32 are the salt, compared here between the two new files.
        const QByteArray salt = dir_.readFile(QStringLiteral("new.dat")).sliced(16, 16);
        QVERIFY(dir_.readFile(QStringLiteral("elsewhere.dat")).sliced(16, 16) != salt);
        QCOMPARE(EncipheredFile(PassPhrase).read(file).plainBytes, QByteArray("a"));

        // Once it belongs to a file, a new file at the same place gets another.
        QVERIFY(QFile::remove(file));
        // After the prepared salt has gone to one file, removing that file and writing the path
        // again takes a fresh salt.
        QVERIFY(cipher.write(file, "d", std::nullopt));
        QVERIFY(dir_.readFile(QStringLiteral("new.dat")).sliced(16, 16) != salt);
        QCOMPARE(EncipheredFile(PassPhrase).read(file).plainBytes, QByteArray("d"));
    }

    void nothingToPrepare_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("directory") << QStringLiteral("directory");
        QTest::newRow("pipe, which must not be opened") << QStringLiteral("pipe");
        QTest::newRow("not ours") << QStringLiteral("plain");
        QTest::newRow("header only half there") << QStringLiteral("short");
        QTest::newRow("insane limits") << QStringLiteral("insane");
    }
    void nothingToPrepare()
    {
        QFETCH(QString, kind);
        const QString file = path(QStringLiteral("nothing-") + kind);
        if (kind == QStringLiteral("directory")) {
            QVERIFY(QDir().mkpath(file));
        } else if (kind == QStringLiteral("pipe")) {
            QVERIFY(::mkfifo(QFile::encodeName(file).constData(), 0600) == 0);
        } else {
            QByteArray bytes = kind == QStringLiteral("plain")   ? QByteArray("[a]\r\nk=v\r\n")
                               : kind == QStringLiteral("short") ? sample_.first(40)
                                                                 : sample_;
            if (kind == QStringLiteral("insane"))
                qToLittleEndian<quint32>(1024 * 1024, bytes.data() + 12);
            QVERIFY(dir_.writeFile(QFileInfo(file).fileName(), bytes));
        }
        Preparation preparation;
        EncipheredFile cipher(PassPhrase);
        cipher.prepareKey(file, preparation.whenDone());
        // Told at once, on the caller's thread: no derivation was started.
        QVERIFY(preparation.done);
        QVERIFY(!preparation.onWorkerThread);
        // The pipe is not read, since opening a FIFO for reading with no writer can block.
        if (kind != QStringLiteral("pipe"))
            QCOMPARE(cipher.read(file).status, EncipheredFile::Status::Unreadable);
    }

    void destroyedWhileDerivingWaitsForIt()
    {
        const QString file = standardFile();
        QVERIFY(!file.isEmpty());
        Preparation preparation;
        {
            EncipheredFile cipher(PassPhrase);
            // With the standard limits the derivation is still running when this scope ends, so
            // the destructor meets a busy worker.
            cipher.prepareKey(file, preparation.whenDone());
        }
        // The worker ended within the object's life: it never touches a destroyed object.
        QVERIFY(preparation.done);
        // True only if the derivation really ran on a worker, rather than being skipped.
        QVERIFY(preparation.onWorkerThread);
    }
};

// Runs with a QCoreApplication, whose events the QTRY macros process while they wait.
QTEST_GUILESS_MAIN(TestEncipheredFile)
#include "tst_encipheredfile.moc"
