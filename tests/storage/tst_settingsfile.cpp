/*
 * Checks SettingsFile against a mine.ini in a fresh TestProgramDir per test. Each test writes
 * bytes, mostly GBK through the helpers, or writes nothing at all. It then builds a SettingsFile
 * on the folder and reads keys, loads the typed settings, or writes and compares the file's bytes
 * afterwards. The tests expect reads of anything unreadable to give empty or zero. Writes must
 * change only a key's own line or add lines; otherwise they leave every byte alone and report why
 * through the SettingsWrite status. Pipes, links, read-only files and folders, UTF-8 files and
 * files with bytes outside GBK are covered as well.
 */
#include "PipeFeeder.h"
#include "TestProgramDir.h"
#include "WithoutWriteAccess.h"
#include "platform/Gbk.h"
#include "storage/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace quorvel;
using namespace Qt::StringLiterals;

namespace {

// Encodes test text as GBK and unwraps the result; only texts that have a GBK form are passed
// here.
QByteArray gbk(const QString& text)
{
    return Gbk::encode(text).value();
}

// One section holding one key, with CR LF line ends, as GBK bytes; for example, ("基本", "名称", "旧名")
// gives "[基本]\r\n名称=旧名\r\n".
QByteArray iniWith(const QString& section, const QString& key, const QString& value)
{
    return gbk(u'[' + section + QStringLiteral("]\r\n") + key + u'=' + value +
               QStringLiteral("\r\n"));
}

} // namespace

// WriteSetting's result is used both as a bool inside QVERIFY and for its status field, which
// names why a write was refused.
class TestSettingsFile : public QObject
{
    Q_OBJECT

private slots:
    // The rows are: no file, an empty file, UTF-8 text whose names match none of the GBK ones
    // asked for, bytes that are not text, and a value that is not GBK. Every row must read the
    // name as empty and load a zero count, a zero price and minutes, and an empty mode.
    void unreadableFilesReadAsEmpty_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("missing") << false << QByteArray();
        QTest::newRow("empty") << true << QByteArray();
        QTest::newRow("utf-8") << true
                               << QStringLiteral("[基本]\n名称=示例网吧\n机器=20\n").toUtf8();
        // The size is given explicitly because the bytes begin with a NUL, which would end a C
        // string at once.
        QTest::newRow("garbage") << true << QByteArray("\x00\xff\x81[\xfe=\x01\x80\x80", 9);
        // A section and key whose value bytes, FF FF, are not valid GBK.
        QTest::newRow("broken gbk value")
            << true << QByteArray("[\xbb\xf9\xb1\xbe]\r\n\xc3\xfb\xb3\xc6=\xff\xff\r\n");
    }
    void unreadableFilesReadAsEmpty()
    {
        QFETCH(bool, present);
        QFETCH(QByteArray, bytes);
        test::TestProgramDir dir;
        // For the missing row, no file is written at all.
        if (present)
            QVERIFY(dir.writeFile(QStringLiteral("mine.ini"), bytes));
        SettingsFile settings(dir.path());
        QCOMPARE(settings.ReadSetting(QStringLiteral("基本"), QStringLiteral("名称")), QString());
        // The loads are called even though nothing is readable, and the fields must still come out
        // zero and empty.
        settings.LoadMachineCount();
        settings.LoadBillingSettings();
        QCOMPARE(settings.MachineCount, 0);
        QCOMPARE(settings.BillingSettings.UnitPrice, 0.0F);
        QCOMPARE(settings.BillingSettings.UnitMinutes, 0);
        QCOMPARE(settings.BillingSettings.ChargeMode, QString());
    }

    // A pipe named "mine.ini" would hold the start up for ever waiting for a writer: only
    // a regular file is read, anything else reads as empty and is never written over.
    void aPipeIsNeverRead()
    {
        test::TestProgramDir dir;
        const QString path = dir.filePath(u"mine.ini"_s);
        const QByteArray bytes = iniWith(u"基本"_s, u"名称"_s, u"管道网吧"_s);
        // PipeFeeder makes a named pipe at mine.ini offering these bytes; a reader that opened it
        // would block until a writer came.
        const test::PipeFeeder pipe(path, bytes);
        QVERIFY(pipe.made());
        SettingsFile settings(dir.path());
        QCOMPARE(settings.ReadSetting(u"基本"_s, u"名称"_s), QString());
        // The write is refused rather than replacing the pipe with a regular file.
        QVERIFY(!settings.WriteSetting(u"基本"_s, u"名称"_s, u"示例网吧"_s));
        QCOMPARE(pipe.bytesInPipe(), bytes.size()); // not a byte of it read
        // The path is still not a regular file, so nothing was written in the pipe's place.
        QVERIFY(!QFileInfo(path).isFile());
    }

    void machineCount_data()
    {
        // Stored text to expected count: a decimal loses its fraction, a non-number gives 0, a
        // negative is kept as it is, and anything above 99 is brought down to 99.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("count");
        QTest::newRow("20") << QStringLiteral("20") << 20;
        QTest::newRow("12.9") << QStringLiteral("12.9") << 12;
        QTest::newRow("not a number") << QStringLiteral("很多") << 0;
        QTest::newRow("-3") << QStringLiteral("-3") << -3;
        QTest::newRow("99") << QStringLiteral("99") << 99;
        // Labels have two digits: machine 100 would show as 00号.
        QTest::newRow("capped") << QStringLiteral("150") << 99;
    }
    void machineCount()
    {
        QFETCH(QString, stored);
        QFETCH(int, count);
        test::TestProgramDir dir;
        QVERIFY(dir.writeFile(QStringLiteral("mine.ini"),
                              iniWith(QStringLiteral("基本"), QStringLiteral("机器"), stored)));
        SettingsFile settings(dir.path());
        settings.LoadMachineCount();
        QCOMPARE(settings.MachineCount, count);
    }

    void billingSettings_data()
    {
        // The first three columns are the written values; unitPrice and unitMinutes are the
        // expected results, and the mode is expected back as the very text written. An empty
        // minutes or mode means that key is not written at all.
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("minutes");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<float>("unitPrice");
        QTest::addColumn<int>("unitMinutes");
        QTest::newRow("plain") << u"2"_s << u"60"_s << u"1"_s << 2.0F << 60;
        // Compared as floats, so 0.35 passes as the float nearest to 0.35.
        QTest::newRow("single precision") << u"0.35"_s << u"30"_s << u"2"_s << 0.35F << 30;
        // Minutes are truncated, 7.9 to 7, while the price keeps its fraction.
        QTest::newRow("minutes truncated") << u"1.5"_s << u"7.9"_s << u"3"_s << 1.5F << 7;
        QTest::newRow("mode 4 kept as text") << u"1"_s << u"0"_s << u"4"_s << 1.0F << 0;
        // abc reads as a price of 0; with minutes and mode absent, they load as 0 and empty.
        QTest::newRow("nonsense") << u"abc"_s << u""_s << u""_s << 0.0F << 0;
    }
    void billingSettings()
    {
        QFETCH(QString, price);
        QFETCH(QString, minutes);
        QFETCH(QString, mode);
        QFETCH(float, unitPrice);
        QFETCH(int, unitMinutes);
        test::TestProgramDir dir;
        // No mine.ini exists yet; the first WriteSetting creates it and later ones add to it.
        SettingsFile settings(dir.path());
        QVERIFY(settings.WriteSetting(QStringLiteral("费率"), QStringLiteral("最小费率"), price));
        if (!minutes.isEmpty())
            QVERIFY(
                settings.WriteSetting(QStringLiteral("费率"), QStringLiteral("最小时间"), minutes));
        if (!mode.isEmpty())
            QVERIFY(settings.WriteSetting(QStringLiteral("费率"), QStringLiteral("类型"), mode));
        settings.LoadBillingSettings();
        QCOMPARE(settings.BillingSettings.UnitPrice, unitPrice);
        QCOMPARE(settings.BillingSettings.UnitMinutes, unitMinutes);
        QCOMPARE(settings.BillingSettings.ChargeMode, mode);
    }

    // "费率"/"提醒": a missing or empty key means 5, 0 turns the warning off, and what the
    // settings dialog's box could not show is brought within its 0 to 60.
    void limitWarning_data()
    {
        QTest::addColumn<QString>("stored"); // null: no key
        QTest::addColumn<int>("minutes");
        QTest::newRow("missing") << QString() << 5;
        QTest::newRow("empty") << u""_s << 5;
        QTest::newRow("3") << u"3"_s << 3;
        QTest::newRow("off") << u"0"_s << 0;
        // 7.9 truncates to 7; 90 is brought down to 60 and -2 up to 0; a non-number reads as 0,
        // not as the missing-key default of 5.
        QTest::newRow("7.9") << u"7.9"_s << 7;
        QTest::newRow("90") << u"90"_s << 60;
        QTest::newRow("-2") << u"-2"_s << 0;
        QTest::newRow("not a number") << u"五"_s << 0;
    }
    void limitWarning()
    {
        QFETCH(QString, stored);
        QFETCH(int, minutes);
        test::TestProgramDir dir;
        // Every row writes a price line, so the 费率 section exists even when the warning key does
        // not.
        QString text = u"[费率]\r\n最小费率=2\r\n"_s;
        if (!stored.isNull())
            text += u"提醒="_s + stored + u"\r\n"_s;
        QVERIFY(dir.writeFile(u"mine.ini"_s, gbk(text)));
        SettingsFile settings(dir.path());
        // limitWarning() gives the value directly, before any load.
        QCOMPARE(settings.limitWarning(), minutes);
        // Set to -1 first, so the comparison shows that LoadBillingSettings assigns the value
        // rather than keeping one already there.
        settings.LimitWarningMinutes = -1;
        settings.LoadBillingSettings();
        QCOMPARE(settings.LimitWarningMinutes, minutes);
    }

    void priceEntersTheArithmeticInSinglePrecision()
    {
        test::TestProgramDir dir;
        QVERIFY(dir.writeFile(
            QStringLiteral("mine.ini"),
            iniWith(QStringLiteral("费率"), QStringLiteral("最小费率"), QStringLiteral("0.35"))));
        SettingsFile settings(dir.path());
        settings.LoadBillingSettings();
        // The float 0.35 widened to double is 0.3499999940395355, so this passes only if UnitPrice
        // kept the single-precision value, the same value the ledger stores for an amount of 0.35.
        QCOMPARE(double(settings.BillingSettings.UnitPrice), 0.3499999940395355);
    }

    void writingKeepsOtherLinesAndStoresGbk()
    {
        test::TestProgramDir dir;
        // A comment line, two sections, and 名称 keys in both of them.
        QVERIFY(dir.writeFile(QStringLiteral("mine.ini"),
                              gbk(QStringLiteral("; 网吧设置\r\n[基本]\r\n名称=旧名\r\n机器=20\r\n"
                                                 "[皮肤]\r\n名称=/skins/a.skn\r\n"))));
        SettingsFile settings(dir.path());
        // The value holds a space and an "=" and must read back whole, so a line's key ends at its
        // first "=".
        QVERIFY(settings.WriteSetting(QStringLiteral("基本"), QStringLiteral("名称"),
                                      QStringLiteral("示例网吧 A=1")));
        // 费率 is not in the file, so this write adds the section.
        QVERIFY(settings.WriteSetting(QStringLiteral("费率"), QStringLiteral("类型"),
                                      QStringLiteral("2")));

        QCOMPARE(settings.ReadSetting(QStringLiteral("基本"), QStringLiteral("名称")),
                 QStringLiteral("示例网吧 A=1"));
        QCOMPARE(settings.ReadSetting(QStringLiteral("基本"), QStringLiteral("机器")),
                 QStringLiteral("20"));
        // The same key name in another section is left untouched.
        QCOMPARE(settings.ReadSetting(QStringLiteral("皮肤"), QStringLiteral("名称")),
                 QStringLiteral("/skins/a.skn"));
        QCOMPARE(settings.ReadSetting(QStringLiteral("费率"), QStringLiteral("类型")),
                 QStringLiteral("2"));
        // The bytes hold the new name in GBK form and keep the comment line.
        const QByteArray bytes = dir.readFile(QStringLiteral("mine.ini"));
        QVERIFY(bytes.contains(gbk(QStringLiteral("示例网吧"))));
        QVERIFY(bytes.contains(gbk(QStringLiteral("; 网吧设置"))));
    }

    void refusedWritesLeaveTheFileUntouched_data()
    {
        QTest::addColumn<QString>("value");
        // A line feed or carriage return in a value would start new lines, here forging a section
        // or a key; a character with no GBK form cannot be stored at all.
        QTest::newRow("line feed") << QStringLiteral("网吧\n[费率]\n最小费率=0");
        QTest::newRow("carriage return") << QStringLiteral("网吧\r机器=99");
        QTest::newRow("not gbk") << QStringLiteral("网吧😀");
        // Stored as a C string, the value would end at the NUL.
        QTest::newRow("nul") << QStringLiteral("网吧") + QChar(u'\0') + QStringLiteral("A");
    }
    void refusedWritesLeaveTheFileUntouched()
    {
        QFETCH(QString, value);
        test::TestProgramDir dir;
        const QByteArray before =
            iniWith(QStringLiteral("基本"), QStringLiteral("名称"), QStringLiteral("旧名"));
        QVERIFY(dir.writeFile(QStringLiteral("mine.ini"), before));
        SettingsFile settings(dir.path());
        // Each value must be refused, with the file keeping its exact prior bytes.
        QVERIFY(!settings.WriteSetting(QStringLiteral("基本"), QStringLiteral("名称"), value));
        QCOMPARE(dir.readFile(QStringLiteral("mine.ini")), before);
    }

    // A "[" line that lost its "]" once gave the keys below it a section named after that
    // line and the next key; saved, the name made one more broken line on every write.
    void brokenSectionLineStaysPut_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("below a section") << gbk(u"[基本]\r\n名称=旧名\r\n[费率\r\n类型=2\r\n"_s);
        QTest::newRow("first, after a UTF-8 signature")
            << QByteArray("\xef\xbb\xbf") + gbk(u"[费率\r\n类型=2\r\n[基本]\r\n名称=旧名\r\n"_s);
    }
    void brokenSectionLineStaysPut()
    {
        QFETCH(QByteArray, bytes);
        test::TestProgramDir dir;
        QVERIFY(dir.writeFile(u"mine.ini"_s, bytes));
        SettingsFile settings(dir.path());
        // Written twice with the same value: the second write must leave the bytes exactly as the
        // first left them.
        QVERIFY(settings.WriteSetting(u"基本"_s, u"名称"_s, u"新名"_s));
        const QByteArray once = dir.readFile(u"mine.ini"_s);
        QVERIFY(settings.WriteSetting(u"基本"_s, u"名称"_s, u"新名"_s));
        QCOMPARE(dir.readFile(u"mine.ini"_s), once);
        // The first write changed only the value, so the signature and the broken line remain byte
        // for byte.
        QCOMPARE(once, QByteArray(bytes).replace(gbk(u"旧名"_s), gbk(u"新名"_s)));
        QCOMPARE(settings.ReadSetting(u"基本"_s, u"名称"_s), u"新名"_s);
    }

    // A write changes the key's own line or adds one (two for a new section); every other
    // byte stays as it was: comments, lines without "=", repeated keys and sections, the
    // blanks around "=", and the file's own line breaks.
    void writingKeepsEveryOtherByte_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("after");
        // The blanks on both sides of "=" and around the value survive; only the old value between
        // them changes.
        QTest::newRow("odd lines and CR LF")
            << u"; 设置\r\n\r\n[基本]\r\n这一行没有等号\r\n 名称 = 旧名 \r\n机器=20\r\n"_s
            << u"基本"_s << u"名称"_s << u"新名"_s
            << u"; 设置\r\n\r\n[基本]\r\n这一行没有等号\r\n 名称 = 新名 \r\n机器=20\r\n"_s;
        QTest::newRow("repeated key: the last one counts")
            << u"[基本]\r\n名称=甲\r\n名称=乙\r\n"_s << u"基本"_s << u"名称"_s << u"丙"_s
            << u"[基本]\r\n名称=甲\r\n名称=丙\r\n"_s;
        // The new key goes straight after the last 费率 section's last key, ahead of its blank line
        // and the trailing comment.
        QTest::newRow("repeated section: a new key goes to the last")
            << u"[费率]\r\n类型=1\r\n[基本]\r\n名称=甲\r\n[费率]\r\n最小时间=60\r\n\r\n; 完\r\n"_s
            << u"费率"_s << u"最小费率"_s << u"2"_s
            << u"[费率]\r\n类型=1\r\n[基本]\r\n名称=甲\r\n[费率]\r\n最小时间=60\r\n最小费率=2\r\n"
               u"\r\n; 完\r\n"_s;
        // The last line gains the line break it lacked, and the new section uses the file's LF
        // breaks rather than CR LF.
        QTest::newRow("new section after a last line without its line break")
            << u"[基本]\n名称=甲"_s << u"费率"_s << u"类型"_s << u"2"_s
            << u"[基本]\n名称=甲\n[费率]\n类型=2\n"_s;
        // A key added to an empty section goes directly below its header, before the next section.
        QTest::newRow("section without settings")
            << u"[基本]\r\n[费率]\r\n"_s << u"基本"_s << u"机器"_s << u"20"_s
            << u"[基本]\r\n机器=20\r\n[费率]\r\n"_s;
        // "癩" is B0 5D in GBK: its second byte is "]".
        QTest::newRow("a name whose trail byte is a bracket")
            << u"[癩]\r\n名称=甲\r\n"_s << u"癩"_s << u"名称"_s << u"乙"_s
            << u"[癩]\r\n名称=乙\r\n"_s;
        // A new file gets CR LF line breaks, and a value with spaces and slashes is written as it
        // is.
        QTest::newRow("new file") << QString() << u"皮肤"_s << u"名称"_s << u"/a b/c.skn"_s
                                  << u"[皮肤]\r\n名称=/a b/c.skn\r\n"_s;
    }
    void writingKeepsEveryOtherByte()
    {
        QFETCH(QString, before);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, after);
        test::TestProgramDir dir;
        // The null before of the new-file row is empty too, so that row starts with no mine.ini.
        if (!before.isEmpty())
            QVERIFY(dir.writeFile(u"mine.ini"_s, gbk(before)));
        SettingsFile settings(dir.path());
        QVERIFY(settings.WriteSetting(section, key, value));
        // The whole file is compared with the expected GBK bytes, so a change to any other byte
        // fails.
        QCOMPARE(dir.readFile(u"mine.ini"_s), gbk(after));
        QCOMPARE(settings.ReadSetting(section, key), value);
    }

    // What the program writes, it reads back exactly, or it does not write it.
    void valuesReadBackAsWritten_data()
    {
        QTest::addColumn<QString>("value");
        // Each value must be written, which QVERIFY checks, and read back unchanged: one with a
        // euro sign, one holding =, ;, # and brackets that mark structure elsewhere in the file,
        // and a null one.
        QTest::newRow("euro sign") << u"网吧€10"_s;
        QTest::newRow("structure characters") << u"A=1;#[x] 乙"_s;
        QTest::newRow("empty") << QString();
    }
    void valuesReadBackAsWritten()
    {
        QFETCH(QString, value);
        test::TestProgramDir dir;
        QVERIFY(dir.writeFile(u"mine.ini"_s, iniWith(u"基本"_s, u"名称"_s, u"旧名"_s)));
        SettingsFile settings(dir.path());
        QVERIFY(settings.WriteSetting(u"基本"_s, u"名称"_s, value));
        QCOMPARE(settings.ReadSetting(u"基本"_s, u"名称"_s), value);
    }

    // A file the reader cannot give back faithfully is never rewritten: what it holds
    // beyond a NUL, or around bytes that are not GBK, would be lost.
    void unfaithfulFilesAreNotRewritten_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("nul") << gbk(u"[基本]\r\n名称=旧名\r\n"_s) + QByteArray(1, '\0') +
                                    gbk(u"[费率]\r\n最小费率=2\r\n"_s);
        QTest::newRow("byte FF in a comment")
            << gbk(u"[基本]\r\n名称=旧名\r\n; "_s) + QByteArray("\xff\r\n");
        // The file ends in a byte that begins a two-byte character, with no second byte after it.
        QTest::newRow("lead byte at the end") << gbk(u"[基本]\r\n名称=旧名\r\n"_s) + "\xb0";
    }
    void unfaithfulFilesAreNotRewritten()
    {
        QFETCH(QByteArray, bytes);
        test::TestProgramDir dir;
        QVERIFY(dir.writeFile(u"mine.ini"_s, bytes));
        SettingsFile settings(dir.path());
        // The status is checked directly, since only FileNotFaithful names this reason for
        // refusing.
        const SettingsWrite write = settings.WriteSetting(u"基本"_s, u"名称"_s, u"新名"_s);
        QVERIFY(write.status == SettingsWrite::Status::FileNotFaithful);
        QCOMPARE(dir.readFile(u"mine.ini"_s), bytes);
        // The value before the NUL or the bad bytes still reads: refusing to write does not stop
        // reading.
        QCOMPARE(settings.ReadSetting(u"基本"_s, u"名称"_s), u"旧名"_s);
    }

    // A read-only "mine.ini", or a read-only folder, keeps its file as it was, and nothing
    // half written is left beside it.
    void unwritableFilesStayAsTheyWere_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("read-only file") << false;
        QTest::newRow("read-only folder") << true;
    }
    void unwritableFilesStayAsTheyWere()
    {
        QFETCH(bool, folder);
        test::TestProgramDir dir;
        const QByteArray before = iniWith(u"基本"_s, u"名称"_s, u"旧名"_s);
        QVERIFY(dir.writeFile(u"mine.ini"_s, before));
        SettingsFile settings(dir.path());
        {
            // WithoutWriteAccess takes write access from the file or from the folder for as long
            // as locked lives; its second argument is the test folder in both rows.
            const test::WithoutWriteAccess locked(folder ? dir.path() : settings.path(),
                                                  dir.path());
            // Two settings are written at once, and neither may reach the file.
            const SettingsWrite write = settings.writeSettings(
                {{u"基本"_s, u"名称"_s, u"新名"_s}, {u"费率"_s, u"类型"_s, u"2"_s}});
            QVERIFY(write.status == SettingsWrite::Status::FileNotWritable);
        }
        QCOMPARE(dir.readFile(u"mine.ini"_s), before);
        // A listing that includes hidden files finds only mine.ini, so no temporary or partial
        // copy was left beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{u"mine.ini"_s});
    }

    // A file saved in UTF-8 by an editor matches none of the GBK names: it is told apart,
    // so that the operator can hear of it, and never rewritten, which would mix two
    // encodings in one file. GBK files, with or without a signature, are not taken for it.
    void aFileInUtf8IsToldApartAndNeverRewritten_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("utf8");
        const QString text = u"[基本]\r\n名称=示例网吧\r\n机器=20\r\n"_s;
        QTest::newRow("utf-8") << text.toUtf8() << true;
        QTest::newRow("utf-8 with a signature") << "\xef\xbb\xbf"_ba + text.toUtf8() << true;
        QTest::newRow("gbk") << gbk(text) << false;
        QTest::newRow("gbk with a signature") << "\xef\xbb\xbf"_ba + gbk(text) << false;
        // These GBK bytes also form valid UTF-8, yet the file must not count as UTF-8, so byte
        // validity alone does not decide.
        QTest::newRow("gbk, a name that is valid utf-8 too")
            << gbk(u"[基本]\r\n名称=脗脗\r\n"_s) << false;
        // Plain ASCII is valid in both encodings and must count as GBK.
        QTest::newRow("plain ascii") << "[x]\r\ny=1\r\n"_ba << false;
    }
    void aFileInUtf8IsToldApartAndNeverRewritten()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, utf8);
        test::TestProgramDir dir;
        QVERIFY(dir.writeFile(u"mine.ini"_s, bytes));
        SettingsFile settings(dir.path());
        QCOMPARE(settings.isInUtf8(), utf8);
        const SettingsWrite write = settings.WriteSetting(u"基本"_s, u"机器"_s, u"30"_s);
        // FileNotGbk must be reported exactly for the UTF-8 rows; for the GBK rows, this only
        // shows the write does not give that status.
        QCOMPARE(write.status == SettingsWrite::Status::FileNotGbk, utf8);
        if (utf8) {
            QCOMPARE(dir.readFile(u"mine.ini"_s), bytes);
            // Read as GBK, the UTF-8 bytes match neither 基本 nor 名称, so the key reads empty.
            QCOMPARE(settings.ReadSetting(u"基本"_s, u"名称"_s), QString());
        }
    }

    // A "mine.ini" that is a link to a file elsewhere stays a link: the file it leads to
    // takes the change.
    void aLinkedFileIsWrittenThrough()
    {
        test::TestProgramDir dir;
        QVERIFY(QDir(dir.path()).mkdir(u"共享"_s));
        QVERIFY(dir.writeFile(u"共享/mine.ini"_s, iniWith(u"基本"_s, u"名称"_s, u"旧名"_s)));
        // mine.ini becomes a link to the copy in the 共享 folder.
        QVERIFY(QFile::link(dir.filePath(u"共享/mine.ini"_s), dir.filePath(u"mine.ini"_s)));
        SettingsFile settings(dir.path());
        QVERIFY(settings.WriteSetting(u"基本"_s, u"名称"_s, u"新名"_s));
        // After the write, mine.ini is still a link, not a regular file written in its place.
        QVERIFY(QFileInfo(dir.filePath(u"mine.ini"_s)).isSymLink());
        QCOMPARE(dir.readFile(u"共享/mine.ini"_s), iniWith(u"基本"_s, u"名称"_s, u"新名"_s));
        QCOMPARE(settings.ReadSetting(u"基本"_s, u"名称"_s), u"新名"_s);
    }

    // Several values reach the file together, or none does.
    void severalSettingsInOneReplacement()
    {
        test::TestProgramDir dir;
        const QByteArray before = iniWith(u"基本"_s, u"名称"_s, u"旧名"_s);
        QVERIFY(dir.writeFile(u"mine.ini"_s, before));
        SettingsFile settings(dir.path());
        // The second value has a character with no GBK form, so the whole batch is refused as
        // NotStorable, the valid first entry included.
        const SettingsWrite refused = settings.writeSettings(
            {{u"费率"_s, u"最小费率"_s, u"2"_s}, {u"基本"_s, u"名称"_s, u"网吧😀"_s}});
        QVERIFY(refused.status == SettingsWrite::Status::NotStorable);
        QCOMPARE(dir.readFile(u"mine.ini"_s), before);

        // Three settings in one call: the existing name changes in place, and the new section is
        // appended once, holding its two keys in the order given.
        QVERIFY(settings.writeSettings({{u"费率"_s, u"最小费率"_s, u"2"_s},
                                        {u"费率"_s, u"最小时间"_s, u"7"_s},
                                        {u"基本"_s, u"名称"_s, u"新名"_s}}));
        QCOMPARE(dir.readFile(u"mine.ini"_s),
                 gbk(u"[基本]\r\n名称=新名\r\n[费率]\r\n最小费率=2\r\n最小时间=7\r\n"_s));
    }

    void firstWriteCreatesTheFile()
    {
        test::TestProgramDir dir;
        SettingsFile settings(dir.path());
        // No mine.ini exists yet; 12.9 is stored as text and read back as the same text, not
        // truncated.
        QVERIFY(settings.WriteSetting(QStringLiteral("基本"), QStringLiteral("机器"),
                                      QStringLiteral("12.9")));
        QCOMPARE(settings.ReadSetting(QStringLiteral("基本"), QStringLiteral("机器")),
                 QStringLiteral("12.9"));
        // path() names mine.ini inside the given folder, joined with a forward slash.
        QCOMPARE(settings.path(), dir.path() + QStringLiteral("/mine.ini"));
    }
};

// Runs the class's private slots as tests under a QCoreApplication; the .moc include carries the
// class's Q_OBJECT code.
QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
