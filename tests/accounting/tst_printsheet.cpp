#include "PrintedPages.h"
#include "accounting/ListReport.h"
#include "accounting/ReportSheet.h"
#include "accounting/SheetPainter.h"
#include "platform/PdfPrintEngine.h"
#include "sessions/MachineTableModel.h"

#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace quorvel;
using namespace Qt::StringLiterals;

using test::PrintedPages;

namespace {

const QDate Today(2004, 3, 7);
const QString Cafe = u"示例网吧"_s;
const QString OperatorLine = u"操作员：张三"_s;
const QStringList Headings{u"机器"_s, u"状态"_s, u"时间"_s, u"用时"_s, u"金额"_s,
                           u"定时"_s, u"押金"_s, u"日期"_s, u"备注"_s};
// Longer than its column: it must be printed whole all the same.
const QString LongRemark = u"这位客人要求十一点叫醒他然后再续费两个小时"_s;
// Broken between words, never inside one.
const QString LongLatinRemark = u"Guest asks for a wake-up call at eleven, then two more hours"_s;

MachineRow timed(int number)
{
    MachineRow row = MachineRow::idle(number);
    row.state = u"计时"_s;
    row.startTime = u"09:05"_s;
    row.elapsed = u"1:10"_s;
    row.amount = u"4"_s;
    row.startDate = u"20040307"_s;
    return row;
}

// 01 timed, 02 idle, 03 time-limited, each busy one with a long remark.
QList<MachineRow> threeMachines()
{
    MachineRow first = timed(1);
    first.remark = LongLatinRemark;
    MachineRow limited = MachineRow::idle(3);
    limited.state = u"限时"_s;
    limited.startTime = u"10:00"_s;
    limited.elapsed = u"0:30"_s;
    limited.amount = u"1"_s;
    limited.limitMinutes = u"120"_s;
    limited.deposit = u"10"_s;
    limited.startDate = u"20040307"_s;
    limited.remark = LongRemark;
    return {first, MachineRow::idle(2), limited};
}

// Every other machine busy.
QList<MachineRow> machines(int count)
{
    QList<MachineRow> rows;
    for (int number = 1; number <= count; ++number)
        rows.append(number % 2 == 0 ? timed(number) : MachineRow::idle(number));
    return rows;
}

QStringList cells(const MachineRow& row)
{
    QStringList result;
    for (int column = 0; column < MachineColumnCount; ++column)
        result.append(row.cell(static_cast<MachineColumn>(column)));
    return result;
}

QStringList sheetRow(const ReportSheet& sheet, int row)
{
    QStringList result;
    for (int column = 0; column < sheet.columnCount(); ++column)
        result.append(sheet.cell(row, column).text);
    return result;
}

// The machine numbers printed on a page, in the order they were drawn.
QList<int> machineNumbers(const QString& text)
{
    QList<int> numbers;
    static const QRegularExpression label(u"(\\d\\d)号"_s);
    for (const QRegularExpressionMatch& match : label.globalMatch(text))
        numbers.append(match.captured(1).toInt());
    return numbers;
}

QList<int> numbersFrom(int first, int count)
{
    QList<int> numbers;
    for (int number = first; number < first + count; ++number)
        numbers.append(number);
    return numbers;
}

QString withoutSpaces(QString text)
{
    return text.remove(QRegularExpression(u"\\s"_s));
}

} // namespace

class TestPrintSheet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The program's own face, so that the pages are drawn as the café's are.
        QGuiApplication::setFont(QFont(u"Noto Sans CJK SC"_s, 9));
    }

    void sheetOfThreeMachines_data()
    {
        QTest::addColumn<QString>("cafe");
        QTest::newRow("with the café's name") << Cafe;
        QTest::newRow("without a name") << QString();
    }

    // The title, the operator and date line, the headings and one row per machine, with
    // the widths, heights, merges, fonts, alignment and borders of the printout.
    void sheetOfThreeMachines()
    {
        QFETCH(QString, cafe);
        MachineTableModel table;
        table.setRows(threeMachines());
        const ReportSheet sheet = BuildListSheet(table, cafe, OperatorLine, Today);

        QCOMPARE(sheet.columnWidths(), (QList<int>{240, 240, 140, 240, 300, 300, 360, 360, 360}));
        QCOMPARE(sheet.width(), 2540);
        QCOMPARE(sheet.rowCount(), 6);
        QCOMPARE(sheet.fixedRows(), 3);
        // A missing name keeps the title row's height and merge.
        QCOMPARE(sheet.merges(), (QList<SheetMerge>{{0, 0, 8}, {1, 0, 6}}));
        QList<int> heights;
        for (int row = 0; row < sheet.rowCount(); ++row)
            heights.append(sheet.rowHeight(row));
        QCOMPARE(heights, (QList<int>{180, ReportSheet::DefaultRowHeight, 80, 70, 70, 70}));

        QCOMPARE(sheet.cell(0, 0).text, cafe);
        QCOMPARE(sheet.cell(1, 0).text, OperatorLine);
        QCOMPARE(sheet.cell(1, 7).text, u"打印日期："_s);
        QCOMPARE(sheet.cell(1, 8).text, u"2004-03-07"_s);
        QCOMPARE(sheetRow(sheet, 2), Headings);
        const QList<MachineRow> rows = threeMachines();
        for (int row = 0; row < rows.size(); ++row)
            QCOMPARE(sheetRow(sheet, 3 + row), cells(rows[row]));
        QCOMPARE(sheetRow(sheet, 4),
                 (QStringList{u"02号"_s, u"未知"_s, {}, {}, {}, {}, {}, {}, {}}));

        QCOMPARE(sheet.cell(0, 0).font,
                 (SheetFont{{u"楷体_GB2312"_s, u"AR PL UKai CN"_s}, 80, true}));
        const Qt::Alignment centred = Qt::AlignCenter;
        const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
        const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
        for (int row = 0; row < sheet.rowCount(); ++row) {
            for (int column = 0; column < sheet.columnCount(); ++column) {
                const SheetCell& cell = sheet.cell(row, column);
                const QByteArray where = QByteArray::number(row) + ',' + QByteArray::number(column);
                QVERIFY2(cell.font.bold == (row < 3), where.constData());
                QVERIFY2(cell.framed == (row >= 2), where.constData());
                if (row != 0 || column != 0)
                    QVERIFY2(cell.font.families.isEmpty() && cell.font.size == 0,
                             where.constData());
                const Qt::Alignment expected = row != 1      ? centred
                                               : column < 7  ? left
                                               : column == 7 ? right
                                                             : centred;
                QVERIFY2(cell.alignment == expected, where.constData());
            }
        }
    }

    // The sheet follows the table as it is when printed: one row per machine, however
    // many, in table order.
    void oneRowPerMachine_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("one") << 1;
        QTest::newRow("ninety-nine") << 99;
    }

    void oneRowPerMachine()
    {
        QFETCH(int, count);
        MachineTableModel table;
        table.setRows(machines(count));
        const ReportSheet sheet = BuildListSheet(table, Cafe, OperatorLine, Today);
        QCOMPARE(sheet.rowCount(), 3 + count);
        for (int row = 0; row < count; ++row)
            QCOMPARE(sheetRow(sheet, 3 + row), cells(table.row(row)));
        QVERIFY(sheet.cell(sheet.rowCount() - 1, 8).framed);
    }

    // Pages of awkward sizes: everything still lands on some page, under its headings.
    void pagesOfAwkwardSizes_data()
    {
        QTest::addColumn<int>("machines");
        QTest::addColumn<double>("pageWidth");
        QTest::addColumn<double>("pageHeight");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QList<int>>("rowsPerPage");

        // Headings 180 + 60 + 80 = 320 high, rows 70 high.
        QTest::newRow("no machine: the headings alone")
            << 0 << 2570.0 << 1730.0 << 1.0 << QList<int>{0};
        QTest::newRow("exactly twenty rows' room")
            << 41 << 2540.0 << 320.0 + 20 * 70 << 1.0 << QList<int>{20, 20, 1};
        QTest::newRow("too short for the headings and a row: shrunk to hold one")
            << 3 << 2540.0 << 195.0 << 0.5 << QList<int>{1, 1, 1};
        QTest::newRow("narrow: shrunk to the width, which makes room for more rows")
            << 30 << 1270.0 << 320.0 / 2 + 10 * 35 << 0.5 << QList<int>{10, 10, 10};
    }

    void pagesOfAwkwardSizes()
    {
        QFETCH(int, machines);
        QFETCH(double, pageWidth);
        QFETCH(double, pageHeight);
        QFETCH(double, scale);
        QFETCH(QList<int>, rowsPerPage);
        MachineTableModel table;
        table.setRows(::machines(machines));
        const ReportSheet sheet = BuildListSheet(table, Cafe, OperatorLine, Today);
        const SheetPages pages = PaginateSheet(sheet, pageWidth, pageHeight);
        QCOMPARE(pages.scale, scale);
        QList<int> counts;
        int next = 3;
        for (const auto& [first, end] : pages.rows) {
            QCOMPARE(first, next);
            counts.append(end - first);
            next = end;
        }
        QCOMPARE(next, sheet.rowCount());
        QCOMPARE(counts, rowsPerPage);
    }

    // The real thing: the printout written through the print engine into a PDF file and
    // read back with the Poppler tools. Every page shows the headings, every machine is
    // on exactly one page in order, and nothing lies outside the margins.
    void printsWholeOntoPdfPages_data()
    {
        QTest::addColumn<PageOrientation>("orientation");
        QTest::addColumn<int>("machineCount");
        QTest::addColumn<QList<int>>("rowsPerPage");

        // A4 inside the margins as the PDF writer lays it out (whole points, whole
        // pixels): landscape 256.8 × 172.9 mm, where the sheet's 254 mm fit and
        // (1729 − 320) / 70 = 20 rows; portrait 169.7 × 260 mm, where the sheet is scaled
        // by 169.7 / 254 and (2600 × 254 / 169.7 − 320) / 70 = 51 rows fit.
        QTest::newRow("landscape, three machines")
            << PageOrientation::Landscape << 3 << QList<int>{3};
        QTest::newRow("portrait, three machines")
            << PageOrientation::Portrait << 3 << QList<int>{3};
        QTest::newRow("landscape, 99 machines")
            << PageOrientation::Landscape << 99 << QList<int>{20, 20, 20, 20, 19};
        QTest::newRow("portrait, 99 machines")
            << PageOrientation::Portrait << 99 << QList<int>{51, 48};
    }

    void printsWholeOntoPdfPages()
    {
        QFETCH(PageOrientation, orientation);
        QFETCH(int, machineCount);
        QFETCH(QList<int>, rowsPerPage);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(u"机器列表.pdf"_s);
        MachineTableModel table;
        table.setRows(machineCount == 3 ? threeMachines() : machines(machineCount));

        PdfPrintEngine engine(path);
        PrintListReport(engine, table, Cafe, OperatorLine, orientation, Today);
        QVERIFY(engine.written());

        const PrintedPages pdf(path);
        const std::optional<int> pages = pdf.pageCount();
        QVERIFY2(pages.has_value(), qPrintable(pdf.error()));
        QCOMPARE(*pages, rowsPerPage.size());
        const std::optional<QString> fonts = pdf.run(u"pdffonts"_s, {});
        QVERIFY2(fonts.has_value(), qPrintable(pdf.error()));
        QVERIFY2(fonts->contains(u"UKai"_s), qPrintable(*fonts)); // the title's Kai face

        const PrintSettings settings = ListReportSettings(orientation);
        int firstMachine = 1;
        for (int page = 1; page <= *pages; ++page) {
            const std::optional<QString> text = pdf.text(page);
            QVERIFY2(text.has_value(), qPrintable(pdf.error()));
            for (const QString& heading :
                 QStringList{Cafe, OperatorLine, u"打印日期："_s, u"2004-03-07"_s} + Headings)
                QVERIFY2(text->contains(heading),
                         qPrintable(u"page %1: %2"_s.arg(page).arg(heading)));
            QCOMPARE(machineNumbers(*text), numbersFrom(firstMachine, rowsPerPage[page - 1]));
            firstMachine += rowsPerPage[page - 1];
            if (machineCount == 3) {
                QVERIFY2(withoutSpaces(*text).contains(LongRemark), qPrintable(*text));
                const QStringList printedWords = text->split(QRegularExpression(u"\\s+"_s));
                for (const QString& word : LongLatinRemark.split(u' '))
                    QVERIFY2(printedWords.contains(word), qPrintable(word + u'\n' + *text));
            }

            const auto words = pdf.words(page);
            QVERIFY2(words.has_value(), qPrintable(pdf.error()));
            const auto& [size, boxes] = *words;
            QCOMPARE(size.width() > size.height(), orientation == PageOrientation::Landscape);
            const QRectF inside(
                QPointF(test::pointsOf(settings.leftMargin) - 0.5,
                        test::pointsOf(settings.topMargin) - 0.5),
                QPointF(size.width() - test::pointsOf(settings.rightMargin) + 0.5,
                        size.height() - test::pointsOf(settings.bottomMargin) + 0.5));
            for (const PrintedPages::Word& word : boxes)
                QVERIFY2(inside.contains(word.box),
                         qPrintable(u"page %1: %2 outside the margins"_s.arg(page).arg(word.text)));
        }
        QCOMPARE(firstMachine, machineCount + 1);
    }

    // A PDF of the printout can be searched for what its pages show, in the title's Kai
    // face and in the face of the other cells alike. Noto Sans CJK, the screen's face,
    // also maps the look-alike radicals (⽇ U+2F47 for 日…) to the glyphs of 日, 用, 金, 一,
    // 人, 自, 己, 耳, 十 and 长, and the PDF writer names such a glyph by its lowest code
    // point: searching for 日期 or 金额 would find nothing.
    void aPdfPrintoutCanBeSearched()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(u"机器列表.pdf"_s);
        const QString ideographs = u"日用金一人自己耳十长"_s;
        QList<MachineRow> rows = threeMachines();
        rows[1].remark = ideographs;
        MachineTableModel table;
        table.setRows(rows);
        PdfPrintEngine engine(path);
        PrintListReport(engine, table, ideographs, OperatorLine, PageOrientation::Landscape, Today);
        QVERIFY(engine.written());

        const PrintedPages pdf(path);
        const std::optional<QString> fonts = pdf.run(u"pdffonts"_s, {});
        QVERIFY2(fonts.has_value(), qPrintable(pdf.error()));
        QVERIFY2(fonts->contains(u"WenQuanYiMicroHei"_s),
                 qPrintable(u"tools/install-deps.sh installs fonts-wqy-microhei\n"_s + *fonts));
        const std::optional<QString> text = pdf.run(u"pdftotext"_s, {});
        QVERIFY2(text.has_value(), qPrintable(pdf.error()));
        for (const QString& wanted : {u"日期"_s, u"金额"_s, u"打印日期："_s, u"用时"_s})
            QVERIFY2(text->contains(wanted), qPrintable(wanted + u'\n' + *text));
        QCOMPARE(text->count(ideographs), 2);
        for (const QChar character : *text) {
            const char16_t code = character.unicode();
            QVERIFY2(code < 0x2E80 || code > 0x2FDF, // CJK and Kangxi radicals
                     qPrintable(u"U+%1 in\n"_s.arg(uint{code}, 4, 16, QChar(u'0')) + *text));
        }
    }

    // A file that cannot be made is said so, not taken for a printout.
    void aPdfThatCannotBeWrittenIsNotReportedWritten()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        MachineTableModel table;
        table.setRows(threeMachines());
        PdfPrintEngine engine(dir.filePath(u"no-such-folder/机器列表.pdf"_s));
        PrintListReport(engine, table, Cafe, OperatorLine, PageOrientation::Landscape, Today);
        QVERIFY(!engine.written());
        QVERIFY(!QFile::exists(engine.path()));
    }
};

QTEST_MAIN(TestPrintSheet)
#include "tst_printsheet.moc"
