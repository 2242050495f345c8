#include "PipeFeeder.h"
#include "TestProgramDir.h"
#include "platform/Gbk.h"
#include "storage/SettingsFile.h"

#include <QFileInfo>
#include <QTest>

using namespace quorvel;
using namespace Qt::StringLiterals;

namespace {

QByteArray gbk(const QString& text)
{
    return Gbk::encode(text).value();
}

QByteArray iniWith(const QString& section, const QString& key, const QString& value)
{
    return gbk(u'[' + section + QStringLiteral("]\r\n") + key + u'=' + value +
               QStringLiteral("\r\n"));
}

} // namespace

class TestSettingsFile : public QObject
{
    Q_OBJECT

private slots:
    void unreadableFilesReadAsEmpty_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("missing") << false << QByteArray();
        QTest::newRow("empty") << true << QByteArray();
        QTest::newRow("utf-8") << true
                               << QStringLiteral("[基本]\n名称=示例网吧\n机器=20\n").toUtf8();
        QTest::newRow("garbage") << true << QByteArray("\x00\xff\x81[\xfe=\x01\x80\x80", 9);
        QTest::newRow("broken gbk value")
            << true << QByteArray("[\xbb\xf9\xb1\xbe]\r\n\xc3\xfb\xb3\xc6=\xff\xff\r\n");
    }
    void unreadableFilesReadAsEmpty()
    {
        QFETCH(bool, present);
        QFETCH(QByteArray, bytes);
        test::TestProgramDir dir;
        if (present)
            QVERIFY(dir.writeFile(QStringLiteral("mine.ini"), bytes));
        SettingsFile settings(dir.path());
        QCOMPARE(settings.ReadSetting(QStringLiteral("基本"), QStringLiteral("名称")), QString());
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
        const test::PipeFeeder pipe(path, iniWith(u"基本"_s, u"名称"_s, u"管道网吧"_s));
        QVERIFY(pipe.made());
        SettingsFile settings(dir.path());
        QCOMPARE(settings.ReadSetting(u"基本"_s, u"名称"_s), QString());
        QVERIFY(!settings.WriteSetting(u"基本"_s, u"名称"_s, u"示例网吧"_s));
        QVERIFY(!pipe.wasRead());
        QVERIFY(!QFileInfo(path).isFile());
    }

    void machineCount_data()
    {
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
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("minutes");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<float>("unitPrice");
        QTest::addColumn<int>("unitMinutes");
        QTest::newRow("plain") << u"2"_s << u"60"_s << u"1"_s << 2.0F << 60;
        QTest::newRow("single precision") << u"0.35"_s << u"30"_s << u"2"_s << 0.35F << 30;
        QTest::newRow("minutes truncated") << u"1.5"_s << u"7.9"_s << u"3"_s << 1.5F << 7;
        QTest::newRow("mode 4 kept as text") << u"1"_s << u"0"_s << u"4"_s << 1.0F << 0;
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

    void priceEntersTheArithmeticInSinglePrecision()
    {
        test::TestProgramDir dir;
        QVERIFY(dir.writeFile(
            QStringLiteral("mine.ini"),
            iniWith(QStringLiteral("费率"), QStringLiteral("最小费率"), QStringLiteral("0.35"))));
        SettingsFile settings(dir.path());
        settings.LoadBillingSettings();
        QCOMPARE(double(settings.BillingSettings.UnitPrice), 0.3499999940395355);
    }

    void writingKeepsOtherLinesAndStoresGbk()
    {
        test::TestProgramDir dir;
        QVERIFY(dir.writeFile(QStringLiteral("mine.ini"),
                              gbk(QStringLiteral("; 网吧设置\r\n[基本]\r\n名称=旧名\r\n机器=20\r\n"
                                                 "[皮肤]\r\n名称=/skins/a.skn\r\n"))));
        SettingsFile settings(dir.path());
        QVERIFY(settings.WriteSetting(QStringLiteral("基本"), QStringLiteral("名称"),
                                      QStringLiteral("示例网吧 A=1")));
        QVERIFY(settings.WriteSetting(QStringLiteral("费率"), QStringLiteral("类型"),
                                      QStringLiteral("2")));

        QCOMPARE(settings.ReadSetting(QStringLiteral("基本"), QStringLiteral("名称")),
                 QStringLiteral("示例网吧 A=1"));
        QCOMPARE(settings.ReadSetting(QStringLiteral("基本"), QStringLiteral("机器")),
                 QStringLiteral("20"));
        QCOMPARE(settings.ReadSetting(QStringLiteral("皮肤"), QStringLiteral("名称")),
                 QStringLiteral("/skins/a.skn"));
        QCOMPARE(settings.ReadSetting(QStringLiteral("费率"), QStringLiteral("类型")),
                 QStringLiteral("2"));
        const QByteArray bytes = dir.readFile(QStringLiteral("mine.ini"));
        QVERIFY(bytes.contains(gbk(QStringLiteral("示例网吧"))));
        QVERIFY(bytes.contains(gbk(QStringLiteral("; 网吧设置"))));
    }

    void refusedWritesLeaveTheFileUntouched_data()
    {
        QTest::addColumn<QString>("value");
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
        QVERIFY(settings.WriteSetting(u"基本"_s, u"名称"_s, u"新名"_s));
        const QByteArray once = dir.readFile(u"mine.ini"_s);
        QVERIFY(settings.WriteSetting(u"基本"_s, u"名称"_s, u"新名"_s));
        QCOMPARE(dir.readFile(u"mine.ini"_s), once);
        QVERIFY(once.contains(gbk(u"[费率\n"_s)));
        QCOMPARE(settings.ReadSetting(u"基本"_s, u"名称"_s), u"新名"_s);
    }

    void firstWriteCreatesTheFile()
    {
        test::TestProgramDir dir;
        SettingsFile settings(dir.path());
        QVERIFY(settings.WriteSetting(QStringLiteral("基本"), QStringLiteral("机器"),
                                      QStringLiteral("12.9")));
        QCOMPARE(settings.ReadSetting(QStringLiteral("基本"), QStringLiteral("机器")),
                 QStringLiteral("12.9"));
        QCOMPARE(settings.path(), dir.path() + QStringLiteral("/mine.ini"));
    }
};

QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
