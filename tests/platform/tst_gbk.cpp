/*
 * Checks conversion between text and the GBK code page, and the password digest built on it.
 * Gbk::encode returns an empty optional when any character has no GBK form, and canEncode agrees
 * with it. decodeStrict returns no value for bytes that do not form complete, valid sequences.
 * PasswordDigest yields no value for a password that cannot be encoded.
 */
#include "platform/Gbk.h"
#include "platform/PasswordDigest.h"

#include <QTest>

using namespace quorvel;

class TestGbk : public QObject
{
    Q_OBJECT

private slots:
    // The ASCII digits stay single bytes and the Chinese character takes a byte pair, so the
    // expected output is four bytes; decode then has to restore the exact original string.
    void encodesChineseAsTwoBytesPerCharacter()
    {
        const auto bytes = Gbk::encode(QStringLiteral("01号"));
        QVERIFY(bytes);
        QCOMPARE(*bytes, QByteArray("01\xba\xc5"));
        QCOMPARE(Gbk::decode(*bytes), QStringLiteral("01号"));
    }

    // Each row holds at least one character that GBK cannot hold, from outside the Basic
    // Multilingual Plane to a private-use code point.
    void refusesWhatGbkCannotHold_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("emoji") << QStringLiteral("网吧😀");
        QTest::newRow("korean") << QStringLiteral("한국");
        QTest::newRow("arabic") << QStringLiteral("مرحبا");
        QTest::newRow("private use") << QString(QChar(0xE000));
    }
    void refusesWhatGbkCannotHold()
    {
        QFETCH(QString, text);
        // Both calls are checked so that encode and canEncode cannot disagree about what GBK can
        // represent.
        QVERIFY(!Gbk::encode(text));
        QVERIFY(!Gbk::canEncode(text));
    }

    void strictDecodingRejectsBrokenBytes()
    {
        // A complete pair sequence gives text; a lone lead byte, truncated input, bytes outside
        // the table and the user-defined area each give no value.
        QVERIFY(Gbk::decodeStrict(QByteArray("\xbb\xf9\xb1\xbe")));      // 基本
        QVERIFY(!Gbk::decodeStrict(QByteArray("\xbb")));                 // lead byte alone
        QVERIFY(!Gbk::decodeStrict(QByteArray("\xe5\x9f\xba\xe6\x9c"))); // cut UTF-8
        QVERIFY(!Gbk::decodeStrict(QByteArray("\xff\xff")));             // never GBK
        QVERIFY(!Gbk::decodeStrict(QByteArray("\xaa\xa1")));             // user-defined area
    }

    // What the program writes it must read back: the code page holds the euro sign as the
    // single byte 0x80, and strict decoding once refused it, so such a value read as missing.
    void writtenTextReadsBackStrictly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("euro") << QStringLiteral("€") << QByteArray("\x80");
        QTest::newRow("euro among chinese")
            << QStringLiteral("网费5€") << QByteArray("\xcd\xf8\xb7\xd1\x35\x80");
    }
    void writtenTextReadsBackStrictly()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        // Comparing whole optionals makes an empty result fail the comparison instead of being
        // dereferenced.
        QCOMPARE(Gbk::encode(text), std::optional<QByteArray>(bytes));
        QCOMPARE(Gbk::decodeStrict(bytes), std::optional<QString>(text));
    }

    void digestIsMd5OfTheGbkBytes_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("digest");
        QTest::newRow("chinese") << QStringLiteral("超级管理员")
                                 << QStringLiteral("6ab5c5f548378ddeec1a16fef2162eaf");
        QTest::newRow("admin") << QStringLiteral("admin")
                               << QStringLiteral("21232f297a57a5a743894a0e4a801fc3");
        // The empty password still has a digest because it encodes without error, unlike the
        // unencodable password in the next test.
        QTest::newRow("empty") << QString() << QStringLiteral("d41d8cd98f00b204e9800998ecf8427e");
    }
    void digestIsMd5OfTheGbkBytes()
    {
        QFETCH(QString, password);
        QFETCH(QString, digest);
        // The expected digest is compared as lowercase hexadecimal text, 32 characters long.
        QCOMPARE(PasswordDigest(password), std::optional<QString>(digest));
    }

    void passwordGbkCannotHoldHasNoDigest()
    {
        // An empty digest would match an account whose digest line is missing.
        QCOMPARE(PasswordDigest(QStringLiteral("😀")), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestGbk)
#include "tst_gbk.moc"
