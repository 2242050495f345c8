#include "TestProgramDir.h"
#include "platform/DocumentOpener.h"

#include <QCoreApplication>
#include <QFile>
#include <QScopeGuard>
#include <QTest>
#include <optional>

using namespace quorvel;
using namespace Qt::StringLiterals;

// The opener the program uses, with a stand-in "xdg-open" on the PATH: what it says when
// the page could not be shown reaches the caller, in Chinese, and a page shown says nothing.
class TestDocumentOpener : public QObject
{
    Q_OBJECT

private slots:
    void whatTheViewerSays_data()
    {
        QTest::addColumn<QByteArray>("viewer"); // the stand-in's script; empty: none
        QTest::addColumn<QString>("reason");    // empty: shown
        QTest::newRow("no xdg-open")
            << QByteArray() << u"系统中没有打开文件的程序 xdg-open（软件包 xdg-utils）"_s;
        QTest::newRow("no browser")
            << "#!/bin/sh\nexit 3\n"_ba << u"系统中没有可以显示它的程序（例如浏览器）"_s;
        QTest::newRow("the browser failed")
            << "#!/bin/sh\nexit 4\n"_ba << u"显示它的程序出错了（xdg-open 返回 4）"_s;
        // Builtins only: the PATH holds nothing else.
        QTest::newRow("shown") << "#!/bin/sh\nprintf '%s' \"$1\" > \"${0%/*}/shown\"\n"_ba
                               << QString();
    }
    void whatTheViewerSays()
    {
        QFETCH(QByteArray, viewer);
        QFETCH(QString, reason);
        test::TestProgramDir bin;
        if (!viewer.isEmpty()) {
            QVERIFY(bin.writeFile(u"xdg-open"_s, viewer));
            QVERIFY(QFile::setPermissions(bin.filePath(u"xdg-open"_s),
                                          QFile::ReadOwner | QFile::ExeOwner));
        }
        const QByteArray path = qgetenv("PATH");
        const auto restore = qScopeGuard([path] { qputenv("PATH", path); });
        qputenv("PATH", bin.path().toLocal8Bit());
        const QString page = bin.filePath(u"帮助 页.htm"_s);

        QtDocumentOpener opener;
        std::optional<QString> failed;
        opener.open(page, [&failed](const QString& why) { failed = why; });
        if (reason.isEmpty()) {
            // Handed over whole, space and all; and nothing to say.
            QTRY_COMPARE(QString::fromUtf8(bin.readFile(u"shown"_s)), page);
            QVERIFY(!failed);
        } else {
            QTRY_VERIFY(failed.has_value());
            QCOMPARE(*failed, reason);
        }
    }
};

QTEST_MAIN(TestDocumentOpener)
#include "tst_documentopener.moc"
