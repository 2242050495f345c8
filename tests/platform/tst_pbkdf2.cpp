// The stretching of a pass phrase into a database file's key: the published answers of
// PBKDF2 with HMAC-SHA-1, and OpenSSL's own routine at the edges of HMAC's key (a pass
// phrase of a block, one byte over, empty) and of the output (part of a digest, several).
#include "platform/Pbkdf2.h"

#include <QTest>
#include <openssl/evp.h>
#include <vector>

using namespace quorvel;

// Checks Pbkdf2HmacSha1 two ways: against fixed hexadecimal answers, and against OpenSSL's
// PKCS5_PBKDF2_HMAC with SHA-1 given the same phrase, salt, rounds and size.
class TestPbkdf2HmacSha1 : public QObject
{
    Q_OBJECT

    [[nodiscard]] static QByteArray derived(const QByteArray& phrase, const QByteArray& salt,
                                            int iterations, int size)
    {
        // The buffer's length is how many bytes of key Pbkdf2HmacSha1 is asked for.
        std::vector<unsigned char> key(static_cast<std::size_t>(size));
        // On failure an empty array comes back, whose hex is empty, so the comparison fails
        // instead of matching whatever the buffer held.
        if (!Pbkdf2HmacSha1(phrase, salt, iterations, key))
            return {};
        return QByteArray(reinterpret_cast<const char*>(key.data()), size);
    }

private slots:
    void knownAnswers_data()
    {
        QTest::addColumn<QByteArray>("phrase");
        QTest::addColumn<QByteArray>("salt");
        QTest::addColumn<int>("iterations");
        QTest::addColumn<QByteArray>("key"); // hexadecimal
        // RFC 6070.
        QTest::newRow("1 round") << QByteArray("password") << QByteArray("salt") << 1
                                 << QByteArray("0c60c80f961f0e71f3a9b524af6012062fe037a6");
        QTest::newRow("2 rounds") << QByteArray("password") << QByteArray("salt") << 2
                                  << QByteArray("ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957");
        QTest::newRow("4096 rounds") << QByteArray("password") << QByteArray("salt") << 4096
                                     << QByteArray("4b007901b765489abead49d926f721d065a429c1");
        // The expected answer has 50 hex digits, so 25 bytes: more than SHA-1's 20-byte digest, so
        // a second block is derived and only its first five bytes are kept.
        QTest::newRow("two blocks")
            << QByteArray("passwordPASSWORDpassword")
            << QByteArray("saltSALTsaltSALTsaltSALTsaltSALTsalt") << 4096
            << QByteArray("3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038");
        // The explicit lengths keep the embedded zero bytes (9 and 5 bytes); the answer is 16
        // bytes, part of a single block.
        QTest::newRow("zero bytes") << QByteArray("pass\0word", 9) << QByteArray("sa\0lt", 5)
                                    << 4096 << QByteArray("56fa6aa75548099dcc37d7f03425e0c3");
    }
    void knownAnswers()
    {
        QFETCH(QByteArray, phrase);
        QFETCH(QByteArray, salt);
        QFETCH(int, iterations);
        QFETCH(QByteArray, key);
        // Two hex digits make a byte, so the requested size follows the expected text: 40 digits
        // ask for 20 bytes.
        QCOMPARE(derived(phrase, salt, iterations, static_cast<int>(key.size() / 2)).toHex(), key);
    }

    void asOpenSslDerives_data()
    {
        QTest::addColumn<QByteArray>("phrase");
        QTest::addColumn<int>("iterations");
        QTest::addColumn<int>("size");
        QTest::newRow("the program's pass phrase, SQLCipher's rounds")
            << QByteArray("Quorvel-2.02#k") << 64000 << 32;
        // HMAC uses a key of exactly SHA-1's 64-byte block as it is, while 65 bytes are hashed
        // first, so these two rows sit on either side of that edge.
        QTest::newRow("a phrase of one block") << QByteArray(64, 'k') << 3 << 32;
        QTest::newRow("a phrase one byte over a block") << QByteArray(65, 'k') << 3 << 32;
        QTest::newRow("a long phrase") << QByteArray(300, '\xe9') << 5 << 32;
        QTest::newRow("an empty phrase") << QByteArray() << 5 << 32;
        QTest::newRow("one byte of key") << QByteArray("phrase") << 7 << 1;
        // 60 bytes are three whole 20-byte blocks; 41 bytes are two blocks and one byte of a
        // third.
        QTest::newRow("three blocks of key") << QByteArray("phrase") << 7 << 60;
        QTest::newRow("a part of a third block") << QByteArray("phrase") << 7 << 41;
    }
    void asOpenSslDerives()
    {
        QFETCH(QByteArray, phrase);
        QFETCH(int, iterations);
        QFETCH(int, size);
        // One salt serves every row, so only the row's phrase, rounds and size vary.
        const QByteArray salt = QByteArray::fromHex("00112233445566778899aabbccddeeff");
        QByteArray expected(size, '\0');
        // OpenSSL's routine returns 1 on success; checking it keeps a failure there from being
        // taken as the expected key.
        QVERIFY(PKCS5_PBKDF2_HMAC(phrase.constData(), static_cast<int>(phrase.size()),
                                  reinterpret_cast<const unsigned char*>(salt.constData()),
                                  static_cast<int>(salt.size()), iterations, EVP_sha1(), size,
                                  reinterpret_cast<unsigned char*>(expected.data())) == 1);
        QCOMPARE(derived(phrase, salt, iterations, size).toHex(), expected.toHex());
    }

    void noRoundsNoKey()
    {
        unsigned char key[20];
        // Zero rounds and an empty output buffer must each be refused.
        QVERIFY(!Pbkdf2HmacSha1("phrase", "salt", 0, key));
        QVERIFY(!Pbkdf2HmacSha1("phrase", "salt", 1, std::span<unsigned char>()));
    }
};

// The tests need no windows, so a GUI-less application suffices.
QTEST_GUILESS_MAIN(TestPbkdf2HmacSha1)
#include "tst_pbkdf2.moc"
