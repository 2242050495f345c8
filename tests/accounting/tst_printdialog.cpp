/*
 * Tests the print-record dialog and the printout it leads to. The dialog opens on landscape, and
 * pressing its preview button hands the chosen orientation, with fixed margins, to a recording
 * print engine; any other way out prints nothing. The tests also cover the printout's text, the
 * program's own Qt preview with its page counts and keyboard printing, and the main window's file
 * menu. Each test starts from a fresh program folder and settings file, a table of three idle
 * machines and an emptied recording printer. The clock is frozen, and cleanup fails any test that
 * leaves a window open.
 */
#include "DatabaseQuestions.h"
#include "KeyboardWalk.h"
#include "ModalStep.h"
#include "Patience.h"
#include "PrintedPages.h"
#include "RecordingPrintEngine.h"
#include "RecordingPrintOutput.h"
#include "ScriptedFileDialogs.h"
#include "ScriptedMessages.h"
#include "TestDoubles.h"
#include "TestKeyLimits.h"
#include "TestProgramDir.h"
#include "accounting/ListReport.h"
#include "accounting/PrintDialog.h"
#include "app/Counter.h"
#include "app/CounterServices.h"
#include "app/MainWindow.h"
#include "platform/Gbk.h"
#include "platform/PagePreview.h"
#include "platform/QtChineseTexts.h"
#include "platform/QtPrintEngine.h"
#include "sessions/MachineTableModel.h"
#include "storage/RecordStores.h"
#include "storage/SettingsFile.h"
#include "storage/UserFile.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <memory>

using namespace quorvel;
using namespace Qt::StringLiterals;

using test::control;
using test::describeAll;
using test::ModalStep;
using test::PrintedPages;

namespace {

const QByteArray& PassPhrase = test::TestPassPhrase;
// Thirty seconds before midnight, so a printed time would show as 23:59, which
// printsTheTableAsItIsAtThePress rules out; the date prints as 2004-03-07.
const QDateTime LateEvening(QDate(2004, 3, 7), QTime(23, 59, 30));
const QString Operator = u"张三"_s;

// The machine numbers printed, in the order they were drawn.
QList<int> machineNumbers(const QString& text)
{
    QList<int> numbers;
    // Only two-digit labels match: "07号" gives 7, and the numbers of all 99 rows (01 to 99) fit.
    static const QRegularExpression label(u"(\\d\\d)号"_s);
    for (const QRegularExpressionMatch& match : label.globalMatch(text))
        numbers.append(match.captured(1).toInt());
    return numbers;
}

// Counts from 1, so numbersUpTo(4) is {1, 2, 3, 4}, and any last below 1 gives an empty list.
QList<int> numbersUpTo(int last)
{
    QList<int> numbers;
    for (int number = 1; number <= last; ++number)
        numbers.append(number);
    return numbers;
}

// The settings one preview is expected to receive. The margins are in tenths of a millimetre, in
// the order left, top, right, bottom, which the Qt preview test reads back as QMarginsF(20, 15,
// 20, 22).
PrintSettings printedWith(PageOrientation orientation)
{
    // Margins of 20 mm at the sides, 15 mm at the top and 22 mm at the bottom.
    return PrintSettings{orientation, 200, 150, 200, 220};
}

} // namespace

class TestPrintDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestProgramDir> dir;
    // Rebuilt in init on the new folder's path, so each test reads only the mine.ini it wrote
    // itself.
    std::unique_ptr<SettingsFile> settings;
    // Kept across tests but reset by init to machines 1 to 3; tests that need other rows replace
    // them.
    MachineTableModel table;
    test::ManualClock clock{LateEvening};
    // Keeps the settings of every preview and the last pages; init empties both so that each
    // comparison sees only the current test's previews.
    test::RecordingPrintEngine printer;
    QString CurrentOperator = Operator;
    // Made once in initTestCase and kept alive for the whole run.
    std::unique_ptr<QtChineseTexts> qtTexts;

    // "mine.ini" as a café writes it: GBK, CR LF.
    void writeSettings(const QString& cafeName)
    {
        // Encoding can fail and give no value; QVERIFY then returns only from this helper, and the
        // calling test carries on.
        const std::optional<QByteArray> bytes =
            Gbk::encode(u"[基本]\r\n名称=%1\r\n机器=20\r\n"_s.arg(cafeName));
        QVERIFY(bytes.has_value());
        // An empty café name writes "名称=" with nothing after it.
        QVERIFY(dir->writeFile(u"mine.ini"_s, *bytes));
    }

    PrintServices services()
    {
        // Built anew on each call from the members, so a dialog sees the table and settings as
        // they are when it is made.
        return PrintServices{table, *settings, printer, clock, CurrentOperator};
    }

    // The text of the pages the last preview showed, all pages together.
    QString lastPreviewText()
    {
        const QString path = dir->filePath(u"preview.pdf"_s);
        // Without a preview, a marker text is returned so that the checks fail with a readable
        // message rather than on an empty string.
        if (!printer.writeLastPreview(path))
            return u"(no preview written)"_s;
        // The -raw option keeps the text in content-stream order, so lines come in the order they
        // were drawn.
        const std::optional<QString> text = PrintedPages(path).run(u"pdftotext"_s, {u"-raw"_s});
        return text.value_or(u"(pdftotext failed)"_s);
    }

    // Ninety-nine idle rows fill five landscape pages or two portrait ones in the Qt preview
    // tests.
    void setNinetyNineRows()
    {
        QList<MachineRow> rows;
        for (int number = 1; number <= 99; ++number)
            rows.append(MachineRow::idle(number));
        table.setRows(rows);
    }

private slots:
    void initTestCase()
    {
        // The program's face and Qt's Chinese texts, as the café's program has them.
        qtTexts = std::make_unique<QtChineseTexts>();
        // Done once, before any window is shown.
        Counter::prepareApplication();
    }

    void init()
    {
        dir = std::make_unique<test::TestProgramDir>();
        QVERIFY(dir->isValid());
        settings = std::make_unique<SettingsFile>(dir->path());
        table.setRows({MachineRow::idle(1), MachineRow::idle(2), MachineRow::idle(3)});
        printer.previews.clear();
        printer.lastPages = {};
    }

    // Fails the test if any window is still open.
    void cleanup() { test::verifyNoWindowLeftOpen(); }

    void opensWithLandscapeChosen()
    {
        PrintDialog dialog(services(), nullptr);
        dialog.show();
        QCOMPARE(dialog.windowTitle(), u"打印记录"_s);
        QVERIFY(dialog.isModal());
        QVERIFY(control<QRadioButton>(dialog, u"横向单选框"_s)->isChecked());
        QVERIFY(!control<QRadioButton>(dialog, u"纵向单选框"_s)->isChecked());
        QCOMPARE(control<QRadioButton>(dialog, u"横向单选框"_s)->text(), u"横向"_s);
        QCOMPARE(control<QRadioButton>(dialog, u"纵向单选框"_s)->text(), u"纵向"_s);
        QCOMPARE(control<QPushButton>(dialog, u"预览打印按钮"_s)->text(), u"预览打印"_s);
        QCOMPARE(control<QPushButton>(dialog, u"取消按钮"_s)->text(), u"取消"_s);
        // The caption-less group is named for screen readers.
        QGroupBox* group = control<QGroupBox>(dialog, u"分组框1"_s);
        // The group has no caption, so its accessible name is the only label it gives for the
        // orientation.
        QCOMPARE(QAccessible::queryAccessibleInterface(group)->text(QAccessible::Name),
                 u"纸张方向"_s);
        QVERIFY(group->isAncestorOf(control<QRadioButton>(dialog, u"纵向单选框"_s)));
        dialog.close();
    }

    // The orientation chosen reaches the print engine with the printout's margins, and
    // the dialog closes once the preview is over.
    void previewHandsOverTheOrientation_data()
    {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<PageOrientation>("orientation");
        QTest::newRow("untouched") << QStringList{} << PageOrientation::Landscape;
        QTest::newRow("纵向") << QStringList{u"纵向单选框"_s} << PageOrientation::Portrait;
        // Going back to 横向 must undo the earlier change.
        QTest::newRow("纵向, then 横向 again")
            << QStringList{u"纵向单选框"_s, u"横向单选框"_s} << PageOrientation::Landscape;
    }

    void previewHandsOverTheOrientation()
    {
        QFETCH(QStringList, clicks);
        QFETCH(PageOrientation, orientation);
        PrintDialog dialog(services(), nullptr);
        dialog.show();
        // Waits for the window to be exposed, so that the clicks reach its widgets.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        for (const QString& radio : clicks)
            QTest::mouseClick(control<QRadioButton>(dialog, radio), Qt::LeftButton);
        QTest::mouseClick(control<QPushButton>(dialog, u"预览打印按钮"_s), Qt::LeftButton);
        // Comparing the whole list also fails if a second preview was made.
        QCOMPARE(printer.previews, QList<PrintSettings>{printedWith(orientation)});
        QVERIFY(!dialog.isVisible());
        // The dialog closes as accepted only after the preview has returned.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    // Leaving the dialog any other way prints nothing.
    void leavingPrintsNothing_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("取消") << u"取消"_s;
        QTest::newRow("close box") << u"close box"_s;
        QTest::newRow("Esc") << u"Esc"_s;
    }

    void leavingPrintsNothing()
    {
        QFETCH(QString, way);
        PrintDialog dialog(services(), nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Choosing portrait first shows that a changed choice is dropped too when leaving.
        QTest::mouseClick(control<QRadioButton>(dialog, u"纵向单选框"_s), Qt::LeftButton);
        if (way == u"取消")
            QTest::mouseClick(control<QPushButton>(dialog, u"取消按钮"_s), Qt::LeftButton);
        else if (way == u"Esc")
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            dialog.close();
        QVERIFY(!dialog.isVisible());
        QVERIFY(printer.previews.isEmpty());
    }

    // The printout holds the café's name from "mine.ini" (or an empty title), the
    // operator, the date alone, never the time, and the table as it is at the press.
    void printsTheTableAsItIsAtThePress_data()
    {
        QTest::addColumn<QString>("cafe");
        QTest::newRow("named café") << u"示例网吧"_s;
        QTest::newRow("no name") << QString();
    }

    void printsTheTableAsItIsAtThePress()
    {
        QFETCH(QString, cafe);
        writeSettings(cafe);
        PrintDialog dialog(services(), nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The rows change after the dialog opened; the printout must show the fourth machine.
        table.setRows(
            {MachineRow::idle(1), MachineRow::idle(2), MachineRow::idle(3), MachineRow::idle(4)});
        QTest::mouseClick(control<QPushButton>(dialog, u"预览打印按钮"_s), Qt::LeftButton);

        const QStringList lines = lastPreviewText().split(u'\n', Qt::SkipEmptyParts);
        // More than three lines: the title or operator line, the headings and the rows.
        QVERIFY(lines.size() > 3);
        // The first line drawn is the title's; without a name the operator line comes first.
        QCOMPARE(lines.first(), cafe.isEmpty() ? u"操作员：张三 打印日期： 2004-03-07"_s : cafe);
        QVERIFY(lines.contains(u"操作员：张三 打印日期： 2004-03-07"_s));
        QVERIFY(!lines.join(u'\n').contains(u"23:59"_s));
        // Machine 4, added after the dialog opened, proves the table is read when the button is
        // pressed.
        QCOMPARE(machineNumbers(lines.join(u'\n')), numbersUpTo(4));
    }

    // The program's own engine: its preview, on A4 turned and with the margins as asked,
    // showing every page; the printer it keeps takes the next print's orientation.
    void theQtPreviewShowsEveryPage()
    {
        setNinetyNineRows();
        // One engine serves both runs, so the second run checks that its printer takes the new
        // orientation.
        QtPrintEngine engine;
        for (const auto& [orientation, pages] :
             {std::pair{PageOrientation::Landscape, 5}, std::pair{PageOrientation::Portrait, 2}}) {
            // Init-captures copy the loop's bindings into the lambda.
            const ModalStep step([&, orientation = orientation, pages = pages](QDialog& dialog) {
                auto* shown = qobject_cast<PagePreview*>(&dialog);
                QVERIFY(shown != nullptr);
                QCOMPARE(dialog.windowTitle(), u"打印预览"_s);
                QPrintPreviewWidget* preview = dialog.findChild<QPrintPreviewWidget*>();
                QVERIFY(preview != nullptr);
                // Polls until the preview has laid out the expected pages, or until the patience
                // runs out.
                QTRY_COMPARE_WITH_TIMEOUT(preview->pageCount(), pages, test::PatienceMs);
                const QPageLayout layout = shown->printer().pageLayout();
                QCOMPARE(layout.orientation(), orientation == PageOrientation::Portrait
                                                   ? QPageLayout::Portrait
                                                   : QPageLayout::Landscape);
                QCOMPARE(layout.pageSize().id(), QPageSize::A4);
                QCOMPARE(layout.margins(QPageLayout::Millimeter), QMarginsF(20, 15, 20, 22));
                // Closing the preview lets PrintListReport return to the loop.
                dialog.close();
            });
            PrintListReport(engine, table, u"示例网吧"_s, u"操作员：张三"_s, orientation,
                            LateEvening.date());
            // Fails if no modal preview opened at all.
            QVERIFY(step.ran());
        }
    }

    // In the preview Ctrl+P prints, through the print output, the pages as the preview
    // shows them; its orientation buttons, pressed with Space, lay the pages out again.
    void thePreviewPrintsFromTheKeyboard_data()
    {
        QTest::addColumn<QStringList>("turns");
        QTest::addColumn<int>("pages");
        QTest::addColumn<bool>("portrait");
        QTest::newRow("as opened") << QStringList{} << 5 << false;
        QTest::newRow("纵向") << QStringList{u"纵向按钮"_s} << 2 << true;
        QTest::newRow("纵向, then 横向") << QStringList{u"纵向按钮"_s, u"横向按钮"_s} << 5 << false;
    }
    void thePreviewPrintsFromTheKeyboard()
    {
        QFETCH(QStringList, turns);
        QFETCH(int, pages);
        QFETCH(bool, portrait);
        setNinetyNineRows();
        // Records the orientation of each print and whether its pages were painted.
        test::RecordingPrintOutput output;
        QtPrintEngine engine(output);
        const ModalStep step([&](QDialog& dialog) {
            QPrintPreviewWidget* preview = dialog.findChild<QPrintPreviewWidget*>();
            // The preview first opens in landscape: five pages for 99 rows.
            QTRY_COMPARE_WITH_TIMEOUT(preview->pageCount(), 5, test::PatienceMs);
            // Moves the focus into the preview, so the Space presses and Ctrl+P below come from
            // the keyboard.
            QVERIFY(test::focusIn(dialog, *control<QPushButton>(dialog, u"打印按钮"_s)));
            for (const QString& turn : turns) {
                auto* button = control<QPushButton>(dialog, turn);
                QTest::keyClick(button, Qt::Key_Space);
                QVERIFY(button->isChecked());
            }
            // Portrait fits the rows on two pages; turning back gives five again.
            QTRY_COMPARE_WITH_TIMEOUT(preview->pageCount(), pages, test::PatienceMs);
            QCOMPARE(qobject_cast<PagePreview*>(&dialog)->printer().pageLayout().orientation(),
                     portrait ? QPageLayout::Portrait : QPageLayout::Landscape);
            // Nothing may reach the output before Ctrl+P.
            QVERIFY(output.orientations.isEmpty());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::ControlModifier);
        });
        PrintListReport(engine, table, u"示例网吧"_s, u"操作员：张三"_s, PageOrientation::Landscape,
                        LateEvening.date());
        QVERIFY(step.ran());
        QVERIFY(!step.leftOpen()); // printed, the preview closes
        // Exactly one print, in the orientation last chosen.
        QCOMPARE(output.orientations,
                 QList<QPageLayout::Orientation>{portrait ? QPageLayout::Portrait
                                                          : QPageLayout::Landscape});
        QCOMPARE(output.painted, QList<bool>{true});
    }

    // "&F.文件" → "&P.打印记录" in the main window prints the main window's own table.
    void theFileMenuPrintsTheMachineTable()
    {
        writeSettings(u"示例网吧"_s);
        QVERIFY(QDir(dir->path()).mkpath(u"Skins"_s));
        QVERIFY(dir->writeFile(u"Skins/mxskin21.skn"_s, QByteArrayLiteral("skin")));
        UserFile userFile(dir->path(), PassPhrase, test::quickKeyLimits());
        RecordStores stores(test::QuickDatabaseKeyIterations);
        test::ScriptedMessages messages;
        test::ScriptedFileDialogs fileDialogs;
        test::RecordingSoundPlayer sound;
        test::RecordingDocumentOpener opener;
        test::RecordingSkinEngine skins;
        test::RecordingProgramExit exit;
        // Agrees to create the missing databases, which gives the four start-up messages counted
        // below.
        test::agreeToCreateMissingDatabases(messages, dir->path());
        MainWindow window(CounterServices{*settings, userFile, stores, table, messages, fileDialogs,
                                          clock, sound, opener, skins, exit, CurrentOperator,
                                          ProgramPlaces::portable(dir->path()), PassPhrase,
                                          u"https://quorvel.example"_s, QString(), printer});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Kept so that the check after printing sees any new message.
        const QStringList startMessages = describeAll(messages);
        QCOMPARE(startMessages.size(), 4); // the two databases asked for and made

        QMenu* fileMenu = nullptr;
        for (QAction* menu : window.menuBar()->actions()) {
            // The match is exact, the mnemonic included.
            if (menu->text() == u"&F.文件")
                fileMenu = menu->menu();
        }
        QVERIFY(fileMenu != nullptr);
        const QList<QAction*> items = fileMenu->actions();
        QVERIFY(items.size() >= 3);
        QCOMPARE(items[0]->text(), u"&P.打印记录"_s);
        // The print item comes first, with a separator after it.
        QVERIFY(items[1]->isSeparator());

        const ModalStep step([](QDialog& dialog) {
            QCOMPARE(dialog.windowTitle(), u"打印记录"_s);
            QTest::mouseClick(control<QRadioButton>(dialog, u"纵向单选框"_s), Qt::LeftButton);
            QTest::mouseClick(control<QPushButton>(dialog, u"预览打印按钮"_s), Qt::LeftButton);
        });
        // The trigger runs the modal dialog; the step chooses portrait and previews from inside
        // it.
        items[0]->trigger();
        QVERIFY(step.ran());
        QCOMPARE(printer.previews, QList<PrintSettings>{printedWith(PageOrientation::Portrait)});
        const QString text = lastPreviewText();
        QVERIFY2(text.startsWith(u"示例网吧\n"_s), qPrintable(text));
        // Twenty machines print, matching 机器=20 in mine.ini rather than the three rows set in
        // init.
        QCOMPARE(machineNumbers(text), numbersUpTo(20));
        QCOMPARE(describeAll(messages), startMessages); // printing says nothing
        // Hidden so that cleanup finds no window left open.
        window.hide();
    }
};

QTEST_MAIN(TestPrintDialog)
#include "tst_printdialog.moc"
