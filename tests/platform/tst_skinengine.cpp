/*
 * Checks how StyleSheetSkinEngine reads a skin file and applies it. The file's first line must
 * declare the background colour in a comment, and the rest of the text becomes the application
 * style sheet. GetSkinColor reports that colour, or an invalid one when no skin is in force. Files
 * that are no skin, a later skin and UnloadSkins each leave the application sheet and colour in a
 * defined state. PaintBackground, PaintBackgrounds and MarkPaintedBackgrounds must make widgets
 * show a colour even over a sheet that paints them otherwise. colourInside and shows read the
 * painted result back from grabbed pixels, and cleanup clears the application sheet so every test
 * starts unskinned.
 */
#include "ColourContrast.h"
#include "TestProgramDir.h"
#include "platform/StyleSheetSkinEngine.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

using namespace quorvel;
using quorvel::test::contrast;

namespace {

// A valid skin: the declaration on the first line, then rules whose comment holds non-ASCII UTF-8
// text. Tests use it as the good skin applied before something else happens.
const QByteArray LightSkin = "/* quorvel-skin background: #d9e6f2 */\n"
                             "QDialog { background-color: #d9e6f2; }\n"
                             "QLabel { color: #102030; } /* 机器号 */\n";

// The colour a grabbed widget shows away from its edges and frame.
QColor colourInside(QWidget& widget)
{
    // The fixed size makes the sampled point predictable: for 120×60 the pixel read is (90, 30),
    // away from the frame and from the left part of the widget.
    widget.resize(120, 60);
    const QImage image = widget.grab().toImage();
    return image.pixelColor(image.width() * 3 / 4, image.height() / 2);
}

// Equal but for the faint shade some styles lay inside a frame (a group box).
bool shows(const QColor& shown, const QColor& colour)
{
    // Alpha is ignored, and each channel may differ by at most 3. For #3366cc, a shown #3467cb
    // passes, while #3766cc fails because its red differs by 4.
    return std::abs(shown.red() - colour.red()) <= 3 &&
           std::abs(shown.green() - colour.green()) <= 3 &&
           std::abs(shown.blue() - colour.blue()) <= 3;
}

} // namespace

class TestSkinEngine : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        // The application sheet outlives each test, so it is cleared here. Every widget a test
        // makes must be gone by now, or the check fails.
        qApp->setStyleSheet(QString());
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }

    // Each row varies only the declaration line: spacing, letter case of the hex digits, a
    // trailing carriage return and a UTF-8 byte order mark must all still yield the colour.
    void applyingASkinSetsItsStyleSheetAndColour_data()
    {
        QTest::addColumn<QByteArray>("firstLine");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("as written")
            << QByteArray("/* quorvel-skin background: #d9e6f2 */") << QColor(0xd9, 0xe6, 0xf2);
        QTest::newRow("upper-case digits, no spaces")
            << QByteArray("/*quorvel-skin background:#2B323B*/") << QColor(0x2b, 0x32, 0x3b);
        QTest::newRow("Windows line end")
            << QByteArray("/* quorvel-skin background: #000000 */\r") << QColor(Qt::black);
        QTest::newRow("byte order mark")
            << QByteArray("\xEF\xBB\xBF/* quorvel-skin background: #f1e6d2 */")
            << QColor(0xf1, 0xe6, 0xd2);
    }
    void applyingASkinSetsItsStyleSheetAndColour()
    {
        QFETCH(QByteArray, firstLine);
        QFETCH(QColor, colour);
        test::TestProgramDir dir;
        const QByteArray rules = "QLabel { color: #102030; } /* 机器号 */\n";
        QVERIFY(dir.writeFile(QStringLiteral("a.skn"), firstLine + '\n' + rules));

        StyleSheetSkinEngine engine;
        // No window is passed, so only the application sheet and the reported colour are checked.
        engine.ApplySkin(dir.filePath(QStringLiteral("a.skn")), nullptr);
        QCOMPARE(engine.GetSkinColor(), colour);
        // The rules after the declaration must reach the application sheet unchanged, including
        // the UTF-8 comment.
        QVERIFY(qApp->styleSheet().endsWith(QString::fromUtf8(rules)));
        // A byte order mark in the file must not turn into a leading U+FEFF in the sheet.
        QVERIFY(!qApp->styleSheet().startsWith(QChar(0xFEFF)));
    }

    void aFileThatIsNoSkinLeavesTheProgramUnskinned_data()
    {
        // The file `name` of the program directory (the directory itself when empty),
        // written with `content` unless that is null.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("missing") << QStringLiteral("missing.skn") << QByteArray();
        // An empty name makes the test pass the program directory itself as the skin path.
        QTest::newRow("a folder") << QString() << QByteArray();
        // A non-null but empty array is written as an empty file. A null array, as in the rows
        // above, writes nothing at all.
        QTest::newRow("empty") << QStringLiteral("b.skn") << QByteArray("");
        QTest::newRow("no declaration")
            << QStringLiteral("b.skn") << QByteArray("QLabel { color: red; }\n");
        QTest::newRow("declaration not on the first line")
            << QStringLiteral("b.skn")
            << QByteArray("\n/* quorvel-skin background: #d9e6f2 */\nQLabel {}\n");
        // Only six hexadecimal digits are accepted: the three-digit form and colour names are
        // refused.
        QTest::newRow("short colour")
            << QStringLiteral("b.skn") << QByteArray("/* quorvel-skin background: #abc */\n");
        QTest::newRow("colour name")
            << QStringLiteral("b.skn") << QByteArray("/* quorvel-skin background: red */\n");
        QTest::newRow("not hexadecimal")
            << QStringLiteral("b.skn") << QByteArray("/* quorvel-skin background: #gg0000 */\n");
        QTest::newRow("unclosed comment")
            << QStringLiteral("b.skn") << QByteArray("/* quorvel-skin background: #d9e6f2\n");
        QTest::newRow("GBK text, not UTF-8")
            << QStringLiteral("b.skn")
            << QByteArray("/* quorvel-skin background: #d9e6f2 */\n/* \xBB\xFA\xC6\xF7 */\n");
        // A valid declaration followed by 2 MiB of spaces must still be refused, so the file's
        // size alone can reject it.
        QTest::newRow("far too large") << QStringLiteral("b.skn")
                                       << QByteArray("/* quorvel-skin background: #d9e6f2 */\n") +
                                              QByteArray(2 * 1024 * 1024, ' ');
    }
    void aFileThatIsNoSkinLeavesTheProgramUnskinned()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        test::TestProgramDir dir;
        QVERIFY(dir.writeFile(QStringLiteral("good.skn"), LightSkin));
        // isNull rather than isEmpty tells "write nothing" apart from "write an empty file".
        if (!content.isNull())
            QVERIFY(dir.writeFile(name, content));

        // A skin in force beforehand must not linger half applied.
        StyleSheetSkinEngine engine;
        // A good skin goes first, so the refused file must also undo it rather than leave it in
        // force.
        engine.ApplySkin(dir.filePath(QStringLiteral("good.skn")), nullptr);
        QVERIFY(engine.GetSkinColor().isValid());

        QDialog window;
        // A window is passed here, and the check below shows that refusing the file opens no other
        // window beside it.
        engine.ApplySkin(name.isEmpty() ? dir.path() : dir.filePath(name), &window);
        QVERIFY(!engine.GetSkinColor().isValid());
        QVERIFY(qApp->styleSheet().isEmpty());
        // Nothing is reported: no message box or other window came up.
        QCOMPARE(QApplication::topLevelWidgets(), QWidgetList{&window});
    }

    void aLaterSkinReplacesTheEarlierOne()
    {
        test::TestProgramDir dir;
        QVERIFY(dir.writeFile(QStringLiteral("a.skn"), LightSkin));
        QVERIFY(dir.writeFile(QStringLiteral("b.skn"),
                              "/* quorvel-skin background: #2b323b */\nQLabel { color: white; }"));
        StyleSheetSkinEngine engine;
        engine.ApplySkin(dir.filePath(QStringLiteral("a.skn")), nullptr);
        engine.ApplySkin(dir.filePath(QStringLiteral("b.skn")), nullptr);
        QCOMPARE(engine.GetSkinColor(), QColor(0x2b, 0x32, 0x3b));
        QVERIFY(qApp->styleSheet().contains(QStringLiteral("color: white")));
        // The earlier skin's colour appears in both its declaration and its QDialog rule, so its
        // absence shows none of that sheet remains.
        QVERIFY(!qApp->styleSheet().contains(QStringLiteral("#d9e6f2")));
    }

    void unloadingClearsTheStyleSheetAndTheColour()
    {
        test::TestProgramDir dir;
        QVERIFY(dir.writeFile(QStringLiteral("a.skn"), LightSkin));
        StyleSheetSkinEngine engine;
        QVERIFY(!engine.GetSkinColor().isValid());
        // UnloadSkins before any ApplySkin must leave the engine unskinned without error.
        engine.UnloadSkins(); // nothing applied yet: harmless
        engine.ApplySkin(dir.filePath(QStringLiteral("a.skn")), nullptr);
        engine.UnloadSkins();
        QVERIFY(!engine.GetSkinColor().isValid());
        QVERIFY(qApp->styleSheet().isEmpty());
    }

    void paintBackgroundShowsTheColour_data()
    {
        QTest::addColumn<std::function<QWidget*()>>("make");
        QTest::addColumn<QString>("applicationSheet");
        // This sheet would paint every widget red, so a row under it passes only if
        // PaintBackground outranks it.
        const QString hostile = QStringLiteral("* { background-color: #ff0000; }");
        const QString none;
        const std::pair<const char*, std::function<QWidget*()>> kinds[] = {
            {"dialog", [] { return new QDialog; }},
            {"plain widget", [] { return new QWidget; }},
            {"label", [] { return new QLabel; }},
            {"radio button", [] { return new QRadioButton; }},
            {"group box", [] { return new QGroupBox; }},
            {"toolbar", [] { return new QToolBar; }},
            {"status bar", [] { return new QStatusBar; }},
            {"list view", [] { return new QTableView; }},
        };
        // Each widget kind gets two rows, one without an application sheet and one under the
        // hostile one, for 16 rows in all.
        for (const auto& [kind, make] : kinds) {
            QTest::addRow("%s, no skin", kind) << make << none;
            QTest::addRow("%s, under a skin that paints everything", kind) << make << hostile;
        }
    }
    void paintBackgroundShowsTheColour()
    {
        QFETCH(std::function<QWidget*()>, make);
        QFETCH(QString, applicationSheet);
        qApp->setStyleSheet(applicationSheet);
        // The unique_ptr destroys the widget at the end of the row, so cleanup finds no top-level
        // widget left.
        const std::unique_ptr<QWidget> widget(make());
        const QColor colour(0x33, 0x66, 0xcc);
        PaintBackground(widget.get(), colour);
        // On failure the message names the colour actually seen.
        QVERIFY2(shows(colourInside(*widget), colour), qPrintable(colourInside(*widget).name()));
        // Besides the pixels, the palette's Base role must carry the colour.
        QCOMPARE(widget->palette().color(QPalette::Base), colour);

        // A new skin, then the colour asked anew: the widget follows.
        qApp->setStyleSheet(QStringLiteral("* { background-color: #00ff00; }"));
        // A sheet set after the first call would repaint the widget. Calling PaintBackground again
        // must win over it, so the widget follows the newest colour.
        PaintBackground(widget.get(), QColor(0xf1, 0xe6, 0xd2));
        QVERIFY2(shows(colourInside(*widget), QColor(0xf1, 0xe6, 0xd2)),
                 qPrintable(colourInside(*widget).name()));
    }

    void paintBackgroundLeavesTheChildrenToTheSkin()
    {
        // Only line edits are styled here. If the dialog's colour reached its children, the edit
        // would no longer show white.
        qApp->setStyleSheet(QStringLiteral("QLineEdit { background-color: #ffffff; }"));
        QDialog dialog;
        auto* edit = new QLineEdit(&dialog);
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(edit);
        PaintBackground(&dialog, QColor(0x33, 0x66, 0xcc));
        dialog.resize(200, 80);
        dialog.grab(); // lays the dialog out
        // colourInside resizes the edit itself, so the pixel is read inside the edit's own area.
        QCOMPARE(colourInside(*edit), QColor(Qt::white));
    }

    // The main window is marked before the skin is applied, so that the skin's own sheet
    // paints it and the window is not restyled by a sheet of its own; a widget styled
    // before its mark still needs one. Either way the colour shows, over a skin that would
    // paint the same widgets otherwise.
    void aWindowMarkedBeforeTheSkinIsPaintedByTheSkin_data()
    {
        QTest::addColumn<bool>("markedFirst");
        QTest::newRow("marked before the skin") << true;
        QTest::newRow("marked after the skin") << false;
    }
    void aWindowMarkedBeforeTheSkinIsPaintedByTheSkin()
    {
        QFETCH(bool, markedFirst);
        test::TestProgramDir dir;
        // The skin paints dialogs green and labels red, the label twice, so the declared blue
        // shows only if the marking or painting beats both rules.
        QVERIFY(dir.writeFile(QStringLiteral("a.skn"),
                              "/* quorvel-skin background: #3366cc */\n"
                              "QDialog { background-color: #00ff00; }\n"
                              "QLabel { background-color: #ff0000; }\n"
                              // A state outranks a bare attribute.
                              "QLabel:enabled { background: #ff0000; }\n"));
        QDialog dialog;
        auto* label = new QLabel(QStringLiteral("押金："), &dialog);
        label->move(0, 40);
        dialog.grab(); // styled unskinned, as the main window is by its building
        // Only in this row are the widgets marked before the skin; in the other, nothing marks
        // them before PaintBackgrounds runs.
        if (markedFirst)
            MarkPaintedBackgrounds({&dialog, label});

        StyleSheetSkinEngine engine;
        engine.ApplySkin(dir.filePath(QStringLiteral("a.skn")), &dialog);
        const QColor colour = engine.GetSkinColor();
        PaintBackgrounds(&dialog, {&dialog, label}, colour);
        // The dialog keeps an empty sheet of its own exactly when it was marked first. Marked
        // after the skin, it must get its own sheet.
        QCOMPARE(dialog.styleSheet().isEmpty(), markedFirst);
        QVERIFY2(shows(colourInside(dialog), colour), qPrintable(colourInside(dialog).name()));
        QVERIFY2(shows(colourInside(*label), colour), qPrintable(colourInside(*label).name()));
        QCOMPARE(label->palette().color(QPalette::Base), colour);
        engine.UnloadSkins();
    }

    void anInvalidColourLeavesTheWidgetAsItIs()
    {
        QLabel label;
        // Resizing before the first grab makes both grabs the same size, so the images can be
        // compared pixel for pixel.
        label.resize(120, 60);
        const QImage before = label.grab().toImage();
        PaintBackground(&label, QColor());
        QVERIFY(label.styleSheet().isEmpty());
        QVERIFY(!label.autoFillBackground());
        QCOMPARE(label.grab().toImage(), before);
    }

    // The skins shipped beside the program: each is one, its windows show the colour it
    // declares, and the text on that colour is readable.
    void shippedSkins_data()
    {
        QTest::addColumn<QString>("path");
        const QDir skins(QString::fromUtf8(QUORVEL_SKINS_DIR));
        const QStringList names = skins.entryList({QStringLiteral("*.skn")}, QDir::Files);
        // The data must hold mxskin21.skn and at least three skins; otherwise the test stops
        // before any row runs.
        QVERIFY(names.contains(QStringLiteral("mxskin21.skn")));
        QVERIFY(names.size() >= 3);
        for (const QString& name : names)
            QTest::newRow(qPrintable(name)) << skins.filePath(name);
    }
    void shippedSkins()
    {
        QFETCH(QString, path);
        // Qt warns about a style sheet it cannot parse, and then ignores all of it.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("[Ss]tyle ?[Ss]heet")));
        StyleSheetSkinEngine engine;
        engine.ApplySkin(path, nullptr);
        const QColor colour = engine.GetSkinColor();
        QVERIFY(colour.isValid());

        QDialog dialog;
        // A plain dialog must show the colour exactly through the skin's own sheet, without
        // PaintBackground.
        QCOMPARE(colourInside(dialog), colour);

        QLabel label(QStringLiteral("押金："));
        PaintBackground(&label, colour);
        QCOMPARE(colourInside(label), colour);
        const QColor text = label.palette().color(QPalette::WindowText);
        // The label's text colour against the skin's background must reach a contrast of at least
        // 4.5 as test::contrast measures it. The failure message names both colours.
        QVERIFY2(contrast(text, colour) >= 4.5,
                 qPrintable(QStringLiteral("%1 on %2").arg(text.name(), colour.name())));
        engine.UnloadSkins();
    }
};

// QTEST_MAIN builds a QApplication, which the widgets and grabs in these tests need.
QTEST_MAIN(TestSkinEngine)
#include "tst_skinengine.moc"
