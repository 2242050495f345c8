/*
 * Drives the ledger window against real encrypted SQLite files in a new program directory per
 * test: fixture records are written straight into the ledger, then the stores and the window are
 * opened on them, and the list, totals, hourly summary and chart are compared while storedCount
 * reads the file back past the program's own code. Collecting runs through the permission check on
 * the seeded operators and the confirmation box. Read-only files and folders and a full disk must
 * leave the ledger byte for byte as it was. Exports, the window's size, accessible names and Tab
 * order are covered too, every message box answered from a queue filled before the click that
 * shows it.
 */
#include "FullDisk.h"
#include "KeyboardWalk.h"
#include "ModalStep.h"
#include "ModelTexts.h"
#include "ScriptedFileDialogs.h"
#include "ScriptedMessages.h"
#include "TestDoubles.h"
#include "TestKeyLimits.h"
#include "TestProgramDir.h"
#include "WithoutWriteAccess.h"
#include "accounting/LedgerWindow.h"
#include "operators/PermissionCheck.h"
#include "platform/Numbers.h"
#include "platform/PasswordDigest.h"
#include "storage/DatabaseSchemas.h"
#include "storage/RecordDatabases.h"
#include "storage/RecordSqlite.h"
#include "storage/RecordStores.h"
#include "storage/UserFile.h"

#include <QAccessible>
#include <QApplication>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineSeries>
#include <QMap>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <sys/stat.h>

using namespace quorvel;
using namespace quorvel::test;
using namespace Qt::StringLiterals;

namespace {

using test::rowsOf;
using test::titlesOf;

// The same pass phrase keys the ledger, timing, history and user files, and the raw SQLite access
// below.
const QByteArray& PassPhrase = test::TestPassPhrase;
const QString Admin = u"超级管理员"_s; // category 管理员, which has the right
const QString Clerk = u"小王"_s;       // category 网管, which has not
// The confirmation asked before a collection; its text warns that every record is cleared.
const QString Question = u"确认要收帐吗？此操作会清空数据库所有记录。"_s;
// The filter the export's save dialog must offer, the same one the history window's export uses.
const QString CsvFilter = u"CSV 文件(*.csv);;所有文件(*.*)"_s;

using records::Handle;

// Opens an existing ledger read-write without creating one, puts the connection into a Handle
// before any check, keys it with PassPhrase and sets kdf_iter to the quick count the test files
// are made with, since a different iteration count derives a different key; any failing step
// returns a null Handle.
Handle openLedgerFile(const QString& path)
{
    sqlite3* db = nullptr;
    const int rc =
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    Handle handle(db);
    if (rc != SQLITE_OK ||
        sqlite3_key(db, PassPhrase.constData(), static_cast<int>(PassPhrase.size())) != SQLITE_OK ||
        sqlite3_exec(
            db,
            QByteArray("PRAGMA kdf_iter = " + QByteArray::number(QuickDatabaseKeyIterations))
                .constData(),
            nullptr, nullptr, nullptr) != SQLITE_OK)
        return nullptr;
    return handle;
}

// Records given as lines "日期|机器号|金额|管理员|收费方式|实际收费", written straight into
// the file: the date text as it is (empty: a blank field), so that a hand-edited date can
// be written too; the amounts rounded to single precision, as a check-out stores them.
bool insertRecords(const QString& path, const QStringList& records)
{
    // All lines go in one transaction that is committed only at the end; every failure returns
    // false before COMMIT, so none of the records of this call is committed.
    Handle handle = openLedgerFile(path);
    if (!handle || sqlite3_exec(handle.get(), "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    sqlite3_stmt* raw = nullptr;
    const QByteArray sql = u"INSERT INTO records(\"日期\", \"机器号\", \"金额2\", \"管理员\", "
                           u"\"收费方式\", \"实际收费\") VALUES(?, ?, ?, ?, ?, ?)"_s.toUtf8();
    if (sqlite3_prepare_v2(handle.get(), sql.constData(), -1, &raw, nullptr) != SQLITE_OK)
        return false;
    // Finalizes the statement on every return, including the early ones inside the loop.
    const std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> insert(raw, &sqlite3_finalize);
    for (const QString& record : records) {
        const QStringList fields = record.split(u'|');
        // A line without exactly six fields fails the whole call.
        if (fields.size() != 6)
            return false;
        // Text fields 0, 1, 3 and 4 go to parameters 1, 2, 4 and 5; an empty date is bound as
        // NULL, any other empty field as empty text.
        for (int i : {0, 1, 3, 4}) {
            const QByteArray text = fields[i].toUtf8();
            if (i == 0 && text.isEmpty())
                sqlite3_bind_null(raw, 1);
            else
                sqlite3_bind_text(raw, i + 1, text.constData(), static_cast<int>(text.size()),
                                  SQLITE_TRANSIENT);
        }
        // Amounts, fields 2 and 5, go to parameters 3 and 6 through float: 0.3 is stored as the
        // float nearest to it, and 1234567.01 becomes 1234567.
        for (int i : {2, 5})
            sqlite3_bind_double(raw, i + 1, static_cast<double>(fields[i].toFloat()));
        if (sqlite3_step(raw) != SQLITE_DONE)
            return false;
        // Reset lets the next line reuse the statement; every line rebinds all six parameters, so
        // no value carries over from the line before.
        sqlite3_reset(raw);
    }
    return sqlite3_exec(handle.get(), "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
}

// How many records the file holds, read past the program's own code; -1 when it cannot
// be read.
int storedCount(const QString& path)
{
    // Uses its own connection, so the count is what the file holds, not what the window shows; -1
    // when the file cannot be opened, keyed or queried.
    Handle handle = openLedgerFile(path);
    sqlite3_stmt* raw = nullptr;
    if (!handle || sqlite3_prepare_v2(handle.get(), "SELECT count(*) FROM records", -1, &raw,
                                      nullptr) != SQLITE_OK)
        return -1;
    const int count = sqlite3_step(raw) == SQLITE_ROW ? sqlite3_column_int(raw, 0) : -1;
    sqlite3_finalize(raw);
    return count;
}

// The list rows the records give: the fields in the order of the columns.
QList<QStringList> listRowsOf(const QStringList& records)
{
    // Reorders the fixture fields 日期, 机器号, 金额, 管理员, 收费方式, 实际收费 into the list's column order 机器号,
    // 金额, 日期, 管理员, 收费方式, 实际收费; amounts stay as written, so fixtures spell them as the window shows
    // them.
    QList<QStringList> rows;
    for (const QString& record : records) {
        const QStringList f = record.split(u'|');
        rows.append({f[1], f[2], f[0], f[3], f[4], f[5]});
    }
    return rows;
}

// The 24 summary rows: every hour "0", but those given, each of which starts with its hour.
QList<QStringList> summaryWith(const QList<QStringList>& hours)
{
    // Each given row replaces the row of its hour, e.g. {"23", "1", "3", "3"} becomes row 23; the
    // hour text must read as 0 to 23.
    QList<QStringList> rows;
    for (int hour = 0; hour < 24; ++hour)
        rows.append({QString::number(hour), u"0"_s, u"0"_s, u"0"_s});
    for (const QStringList& hour : hours)
        rows[hour.constFirst().toInt()] = hour;
    return rows;
}

// The refusal the permission check shows, with no title and the operator's category in its text;
// with nobody logged in the category is empty.
QString refusal(const QString& category)
{
    return describe(
        MessageIcon::Information, QString(),
        u"    你所属的分类(级别)是“"_s + category +
            u"”，无执行此操作的权限，请用默认管理\r\n员或其他有此权限的用户身份重新登录！"_s);
}

// Cancel is the default button, so Enter on this box answers Cancel.
const QString Asked =
    describe(MessageIcon::Information, u"收帐"_s, Question, MessageButtons::OkCancelDefaultCancel);
const QString Collected = describe(MessageIcon::Information, u"成功"_s, u"收帐成功！"_s);
// What a failed collection adds when the history was the file that failed.
const QString HistoryNotTaken = u"，记录没有存入历史。账本没有改动，不需要重建，本次没有收帐。"_s;
// The box when the ledger cannot be read; a damaged file appends a cause after this text.
const QString Unreadable =
    describe(MessageIcon::Stop, u"错误"_s,
             u"无法读取账本数据库“zb.edb”，窗口中没有列出记录，也不能收帐或导出。账本没有改动。"_s);

// 12.5 charged in full at 09:05 and 10 charged 8 at 09:40: totals 22.5 and 20.5, both in hour 9.
const QStringList TwoRecords{u"2004-03-07 09:05:00|01号|12.5|超级管理员|按金额|12.5"_s,
                             u"2004-03-07 09:40:00|03号|10|小王|按实收|8"_s};

} // namespace

class TestLedgerWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestProgramDir> dir;
    // Holds the seeded accounts that the permission callable reads when 收帐 is pressed.
    std::unique_ptr<UserFile> userFile;
    std::unique_ptr<RecordStores> stores;
    ScriptedMessages messages;
    test::ManualClock clock;
    std::unique_ptr<ScriptedFileDialogs> fileDialogs;
    // Read by the permission callable each time it runs, so a test sets it before opening the
    // window; init resets it to Admin.
    QString CurrentOperator;
    std::unique_ptr<LedgerWindow> window;

    // The ledger file, which the messages and listings below call zb.edb.
    [[nodiscard]] QString ledgerPath() const { return dir->filePath(LedgerDatabaseFileName()); }

    // Opens the ledger, then the timing table and the history a collection writes into, all with
    // the quick key-iteration count.
    void openDatabases()
    {
        stores = std::make_unique<RecordStores>(QuickDatabaseKeyIterations);
        QVERIFY(stores->openLedger(ledgerPath(), PassPhrase));
        // The timing table open too, as the main window leaves it.
        QVERIFY(stores->openTiming(dir->filePath(TimingTable::fileName()), PassPhrase));
        QVERIFY(stores->openHistory(dir->filePath(History::fileName()), PassPhrase));
    }

    LedgerWindow& openWindow()
    {
        // The permission check is passed as a callable, so it runs only when an action asks for it
        // and sees the operator current at that moment.
        window = std::make_unique<LedgerWindow>(
            LedgerServices{
                *stores, [this] { return RequirePermission(*userFile, messages, CurrentOperator); },
                messages, *fileDialogs, CurrentOperator, dir->path(), clock},
            nullptr);
        // Shown without waiting for activation; a test that needs the window on screen polls with
        // QTRY_VERIFY.
        window->show();
        return *window;
    }

    // Records in the file, then the databases and the window opened on it.
    LedgerWindow& openWith(const QStringList& records)
    {
        // qFatal rather than QVERIFY: QVERIFY returns void, which cannot leave a function
        // returning a reference, and without its fixture records no later check would mean
        // anything.
        if (!insertRecords(ledgerPath(), records))
            qFatal("cannot write the fixture records");
        openDatabases();
        return openWindow();
    }

    // The databases and the window opened, then 收帐, answered 确定 to the question and to
    // the box that follows it, be it the success or a failure.
    void collectAnsweringOk()
    {
        // The stores open here, after any change the caller made to file access or the disk, so
        // they start from that state.
        openDatabases();
        openWindow();
        messages.answerNext(MessageAnswer::Ok); // the question
        messages.answerNext(MessageAnswer::Ok); // what came of it
        click(u"收帐按钮"_s);
    }

    [[nodiscard]] QTableView* view(const QString& name) const
    {
        return control<QTableView>(*window, name);
    }
    [[nodiscard]] QList<QStringList> listRows() const
    {
        return rowsOf(*view(u"RecordList"_s)->model());
    }
    [[nodiscard]] QList<QStringList> summaryRows() const
    {
        return rowsOf(*view(u"HourlySummaryList"_s)->model());
    }
    [[nodiscard]] QStringList totals() const
    {
        return {control<QLabel>(*window, u"总额值"_s)->text(),
                control<QLabel>(*window, u"实收值"_s)->text()};
    }
    // Per hour what the chart draws: the number of records and "实际金额".
    [[nodiscard]] QList<QStringList> chartFigures() const
    {
        // Takes the first bar set as the takings and any other series as the count line;
        // qobject_cast gives null for a series of another type.
        QChart* chart = control<QChartView>(*window, u"小时图表"_s)->chart();
        QBarSet* takings = nullptr;
        QLineSeries* counts = nullptr;
        for (QAbstractSeries* series : chart->series()) {
            if (auto* bars = qobject_cast<QBarSeries*>(series))
                takings = bars->barSets().value(0);
            else
                counts = qobject_cast<QLineSeries*>(series);
        }
        // Anything but 24 points in each gives an empty list, which fails the comparison instead
        // of reading past the end.
        if (takings == nullptr || counts == nullptr || takings->count() != 24 ||
            counts->count() != 24)
            return {};
        QList<QStringList> figures;
        for (int hour = 0; hour < 24; ++hour)
            figures.append(
                {Numbers::toText(counts->at(hour).y()), Numbers::toText(takings->at(hour))});
        return figures;
    }
    // What the chart should draw for the summary rows.
    static QList<QStringList> chartOf(const QList<QStringList>& summary)
    {
        // The summary's 数目 and 实际金额 columns, the two figures the chart plots per hour.
        QList<QStringList> figures;
        for (const QStringList& row : summary)
            figures.append({row[1], row[3]});
        return figures;
    }
    [[nodiscard]] QPushButton* button(const QString& name) const
    {
        return control<QPushButton>(*window, name);
    }
    void click(const QString& name) { QTest::mouseClick(button(name), Qt::LeftButton); }

    [[nodiscard]] QStringList entries(const QString& path) const
    {
        // Hidden files are included, so a leftover journal or temporary file shows up; sorted by
        // name so listings compare as lists.
        return QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                    QDir::Name);
    }

private slots:
    void init()
    {
        dir = std::make_unique<TestProgramDir>();
        QVERIFY(dir->isValid());
        userFile = std::make_unique<UserFile>(dir->path(), PassPhrase, quickKeyLimits());
        // Seeds Admin and Clerk with their password digests; Admin's category 管理员 carries the
        // collection right and Clerk's 网管 does not, as the refusal cases show.
        QVERIFY(userFile->SeedDefaultAccounts({Admin, Clerk},
                                              {PasswordDigest(u"admin"_s).value_or(QString()),
                                               PasswordDigest(u"wang"_s).value_or(QString())},
                                              {u"管理员"_s, u"网管"_s}, {u"管理员"_s, u"网管"_s},
                                              {u"真"_s, u"假"_s}));
        // maker only creates the files and goes out of scope with init, so each test opens its own
        // stores on them.
        RecordStores maker(QuickDatabaseKeyIterations);
        QVERIFY(maker.createLedger(ledgerPath(), PassPhrase));
        QVERIFY(maker.createTiming(dir->filePath(TimingTable::fileName()), PassPhrase));
        // The history a collection archives into, made as the first start makes it.
        QVERIFY(maker.openHistory(dir->filePath(History::fileName()), PassPhrase));
        fileDialogs = std::make_unique<ScriptedFileDialogs>();
        // Tests run as Admin unless they set another operator before opening the window.
        CurrentOperator = Admin;
        messages.clear();
    }

    void cleanup()
    {
        // Window first, then stores, then user file: the window was built on the stores, and the
        // permission callable reads the user file.
        window.reset();
        stores.reset();
        userFile.reset();
        QVERIFY2(!messages.hasQueuedAnswers(), "a message box the test expected never came");
        verifyNoWindowLeftOpen();
    }

    // --- what the window lists and sums

    void listTotalsAndSummary_data()
    {
        QTest::addColumn<QStringList>("records");
        QTest::addColumn<QList<QStringList>>("shownRecords");
        QTest::addColumn<QStringList>("expectedTotals");
        QTest::addColumn<QList<QStringList>>("hours"); // the rows that are not all "0"

        // An empty ledger gives zero totals and 24 hours of zeros.
        QTest::newRow("empty ledger") << QStringList{} << QList<QStringList>{}
                                      << QStringList{u"0"_s, u"0"_s} << QList<QStringList>{};

        const QStringList midnight{u"2004-03-07 23:59:00|01号|3|小王|按金额|3"_s,
                                   u"2004-03-09 00:00:00|02号|2|小王|按金额|2"_s};
        // 23:59 on one day and 00:00 two days later land in hours 23 and 0; only the time of day
        // picks the hour.
        QTest::newRow("23:59 and 00:00 on other days")
            << midnight << listRowsOf(midnight) << QStringList{u"5"_s, u"5"_s}
            << QList<QStringList>{{u"23"_s, u"1"_s, u"3"_s, u"3"_s},
                                  {u"0"_s, u"1"_s, u"2"_s, u"2"_s}};

        QTest::newRow("12.5 in full and 10 charged 8")
            << TwoRecords << listRowsOf(TwoRecords) << QStringList{u"22.5"_s, u"20.5"_s}
            << QList<QStringList>{{u"9"_s, u"2"_s, u"22.5"_s, u"20.5"_s}};

        // Dates edited by hand are shown as stored and counted in the totals, but belong
        // to no hour.
        const QStringList odd{
            u"昨天下午|01号|2.5|小王|按金额|2.5"_s, u"2004-02-30 10:00:00|02号|1|小王|按金额|1"_s,
            u"|03号|4|小王|按金额|4"_s, u"2004-03-07 9:05:00|05号|2|小王|按金额|2"_s,
            u"2004-03-07 10:00:00|04号|1.5|小王|按实收|1"_s};
        // Only the 10:00 record parses: the text date, 02-30, the blank and the unpadded 9:05:00
        // do not, yet the totals take all five, 2.5+1+4+2+1.5 = 11 and 2.5+1+4+2+1 = 10.5.
        QTest::newRow("dates that do not read back")
            << odd << listRowsOf(odd) << QStringList{u"11"_s, u"10.5"_s}
            << QList<QStringList>{{u"10"_s, u"1"_s, u"1.5"_s, u"1"_s}};

        // Amounts are shown as single-precision values, in at most 7 significant digits.
        QTest::newRow("amounts as stored")
            << QStringList{u"2004-03-07 12:00:00|07号|0.3|小王|按实收|1234567.01"_s}
            << QList<QStringList>{{u"07号"_s, u"0.3"_s, u"2004-03-07 12:00:00"_s, u"小王"_s,
                                   u"按实收"_s, u"1234567"_s}}
            << QStringList{u"0.3"_s, u"1234567"_s}
            << QList<QStringList>{{u"12"_s, u"1"_s, u"0.3"_s, u"1234567"_s}};
    }
    void listTotalsAndSummary()
    {
        QFETCH(QStringList, records);
        QFETCH(QList<QStringList>, shownRecords);
        QFETCH(QStringList, expectedTotals);
        QFETCH(QList<QStringList>, hours);
        openWith(records);

        QVERIFY(messages.shown().isEmpty());
        QCOMPARE(titlesOf(*view(u"RecordList"_s)->model()),
                 (QStringList{u"机器号"_s, u"金额"_s, u"日期"_s, u"管理员"_s, u"收费方式"_s,
                              u"实际收费"_s}));
        QCOMPARE(titlesOf(*view(u"HourlySummaryList"_s)->model()),
                 (QStringList{u"时间"_s, u"数目"_s, u"总金额"_s, u"实际金额"_s}));
        QCOMPARE(listRows(), shownRecords);
        QCOMPARE(totals(), expectedTotals);
        QCOMPARE(summaryRows(), summaryWith(hours));
        // The chart plots the same figures as the summary rows, hour by hour.
        QCOMPARE(chartFigures(), chartOf(summaryWith(hours)));
        // Counted apart from the window, so opening it deleted nothing.
        QCOMPARE(storedCount(ledgerPath()), records.size());
    }

    // The totals and the hour sums are exact sums of the amounts shown, where adding the
    // single-precision values drifts.
    void moneyIsAddedExactly_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("sum");
        QTest::newRow("1.1 × 10000") << u"1.1"_s << 10000 << u"11000"_s;
        QTest::newRow("0.01 × 10000") << u"0.01"_s << 10000 << u"100"_s;
        QTest::newRow("19.99 × 3000") << u"19.99"_s << 3000 << u"59970"_s;
        QTest::newRow("0.7 × 7777") << u"0.7"_s << 7777 << u"5443.9"_s;
    }
    void moneyIsAddedExactly()
    {
        QFETCH(QString, amount);
        QFETCH(int, count);
        QFETCH(QString, sum);
        // Adds the float values one by one; the case is only useful when this sum misses the exact
        // figure.
        float drifting = 0;
        for (int i = 0; i < count; ++i)
            drifting += amount.toFloat();
        QVERIFY2(Numbers::toTextSingle(drifting) != sum, "the case must drift in single precision");

        // Every record at 21:30, so the hour-21 row carries the whole count and sum.
        openWith(QStringList(count, u"2004-03-07 21:30:00|01号|"_s + amount + u"|小王|按金额|"_s +
                                        amount));
        QCOMPARE(view(u"RecordList"_s)->model()->rowCount(), count);
        // Both totals must be the exact product, e.g. 0.7 × 7777 = 5443.9.
        QCOMPARE(totals(), (QStringList{sum, sum}));
        QCOMPARE(summaryRows().value(21), (QStringList{u"21"_s, QString::number(count), sum, sum}));
    }

    // --- collecting the takings

    void collecting_data()
    {
        QTest::addColumn<QString>("operatorName");
        QTest::addColumn<QList<MessageAnswer>>("answers");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<bool>("collected");
        // The clerk is refused at once: only the refusal appears, so one answer is queued.
        QTest::newRow("refused for 网管") << Clerk << QList<MessageAnswer>{MessageAnswer::Ok}
                                          << QStringList{refusal(u"网管"_s)} << false;
        // With nobody logged in the category in the refusal is empty.
        QTest::newRow("refused for nobody logged in")
            << QString() << QList<MessageAnswer>{MessageAnswer::Ok} << QStringList{refusal({})}
            << false;
        // Cancel at the question leaves file, list and totals as they were.
        QTest::newRow("cancelled")
            << Admin << QList<MessageAnswer>{MessageAnswer::Cancel} << QStringList{Asked} << false;
        QTest::newRow("collected")
            << Admin << QList<MessageAnswer>{MessageAnswer::Ok, MessageAnswer::Ok}
            << QStringList{Asked, Collected} << true;
    }
    void collecting()
    {
        QFETCH(QString, operatorName);
        QFETCH(QList<MessageAnswer>, answers);
        QFETCH(QStringList, boxes);
        QFETCH(bool, collected);
        CurrentOperator = operatorName;
        openWith(TwoRecords);
        // Read before 收帐, because after a collection the summary and chart must still show these
        // same figures.
        const QList<QStringList> summary = summaryRows();
        const QList<QStringList> chart = chartFigures();

        for (const MessageAnswer answer : answers)
            messages.answerNext(answer);
        click(u"收帐按钮"_s);

        QCOMPARE(describeAll(messages), boxes);
        // The file is empty only after a confirmed collection.
        QCOMPARE(storedCount(ledgerPath()), collected ? 0 : 2);
        QCOMPARE(listRows(), collected ? QList<QStringList>{} : listRowsOf(TwoRecords));
        QCOMPARE(totals(),
                 collected ? (QStringList{u"0"_s, u"0"_s}) : (QStringList{u"22.5"_s, u"20.5"_s}));
        // The summary and its chart keep the figures they showed.
        QCOMPARE(summaryRows(), summary);
        QCOMPARE(chartFigures(), chart);

        // Opened again, the window shows what the file holds.
        window.reset();
        // A new window reads the file again, so after a collection its summary is all zeros.
        openWindow();
        QCOMPARE(listRows().size(), collected ? 0 : 2);
        QCOMPARE(summaryRows(), collected ? summaryWith({}) : summary);
    }

    // A deletion that cannot be committed deletes nothing, and the operator is told that
    // nothing was collected, which file refused it and why. The first file the collection
    // writes is the history: a folder that takes no journal, or a full disk, stops it there.
    void aCollectionThatCannotCommitChangesNothing_data()
    {
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("failure"); // %1: the program directory
        // Texts shared by the rows where write access is taken away.
        const QString readOnly = u"不能写入，这个文件或它所在的文件夹是只读的"_s;
        const QString checkFolder = u"\n请检查这个文件和它所在的文件夹是否可以写入。"_s;
        // Only the ledger file is read-only: the message names the ledger and says no record was
        // deleted.
        QTest::newRow("read-only file")
            << u"file"_s
            << u"收帐失败：账本数据库“%1/zb.edb”"_s + readOnly +
                   u"，没有删除任何记录，本次没有收帐。"_s + checkFolder;
        // The whole program folder is read-only: the message names the history and adds that the
        // ledger is unchanged and needs no rebuild.
        QTest::newRow("folder that takes no journal")
            << u"folder"_s
            << u"收帐失败：历史数据库“%1/history.edb”"_s + readOnly + HistoryNotTaken + checkFolder;
        // The full-disk text asks for space to be freed instead of the folder check.
        QTest::newRow("full disk") << u"full disk"_s
                                   << u"收帐失败：历史数据库“%1/history.edb”所在的磁盘已满"_s +
                                          HistoryNotTaken + u"\n请先腾出磁盘空间，再收帐。"_s;
    }
    void aCollectionThatCannotCommitChangesNothing()
    {
        QFETCH(QString, refusal);
        QFETCH(QString, failure);
        QVERIFY(insertRecords(ledgerPath(), TwoRecords));
        // Built only for the full-disk row; where it cannot be mounted the row is skipped, not
        // failed.
        std::optional<test::FullDisk> disk;
        if (refusal == u"full disk") {
            disk.emplace(dir->path());
            if (!disk->mounted())
                QSKIP(qPrintable(disk->whyNotMounted()));
        }
        // The ledger's bytes before anything happens, compared once all access is back.
        const QByteArray before = dir->readFile(LedgerDatabaseFileName());
        {
            // Write access is taken away inside this block only and given back when it ends, after
            // window and stores are closed.
            std::optional<WithoutWriteAccess> readOnly;
            if (disk)
                QVERIFY(disk->fill());
            else
                readOnly.emplace(refusal == u"folder" ? dir->path() : ledgerPath(), dir->path());
            collectAnsweringOk();

            QCOMPARE(describeAll(messages),
                     (QStringList{
                         Asked, describe(MessageIcon::Stop, u"错误"_s, failure.arg(dir->path()))}));
            // No journal may be left beside any file.
            for (const QString& file : entries(dir->path()))
                QVERIFY2(!file.endsWith(u"-journal"_s), qPrintable(file));
            QCOMPARE(listRows(), listRowsOf(TwoRecords));
            QCOMPARE(totals(), (QStringList{u"22.5"_s, u"20.5"_s}));
            // The button stays enabled, so the operator can try again once the cause is cleared.
            QVERIFY(button(u"收帐按钮"_s)->isEnabled());
            window.reset();
            stores.reset();
        }
        if (disk)
            disk->empty();
        // Byte for byte unchanged, and the separate count still finds both records.
        QCOMPARE(dir->readFile(LedgerDatabaseFileName()), before);
        QCOMPARE(storedCount(ledgerPath()), 2);
    }

    // 收帐 on a disk with 400 KB left: the history has no room for 20,000 records. The
    // operator is told that the history failed and why, not the ledger, which is fine; no
    // journal is left behind, and with room the same collection goes through.
    void aFullDiskNamesTheHistory()
    {
        // Twenty thousand identical records, written in one transaction.
        QStringList many;
        for (int i = 0; i < 20000; ++i)
            many.append(u"2004-03-07 09:05:00|01号|12.5|超级管理员|按金额|12.5"_s);
        QVERIFY(insertRecords(ledgerPath(), many));
        const QByteArray before = dir->readFile(LedgerDatabaseFileName());
        {
            test::FullDisk disk(dir->path(), 6 * 1024 * 1024);
            // Skipped, not failed, where the full disk cannot be mounted.
            if (!disk.mounted())
                QSKIP(qPrintable(disk.whyNotMounted()));
            QVERIFY(disk.fill(400 * 1024));
            collectAnsweringOk();

            QCOMPARE(describeAll(messages),
                     (QStringList{Asked, describe(MessageIcon::Stop, u"错误"_s,
                                                  u"收帐失败：历史数据库“"_s +
                                                      dir->filePath(u"history.edb"_s) +
                                                      u"”所在的磁盘已满"_s + HistoryNotTaken +
                                                      u"\n请先腾出磁盘空间，再收帐。"_s)}));
            // Only the program's files and the filler remain: no journal or temporary file.
            QCOMPARE(entries(dir->path()), (QStringList{u"bak.edb"_s, u"filler"_s, u"history.edb"_s,
                                                        u"system.dat"_s, u"zb.edb"_s}));
            // The window still lists every record.
            QCOMPARE(listRows().size(), 20000);
            window.reset();
            stores.reset();
        }
        QCOMPARE(dir->readFile(LedgerDatabaseFileName()), before);

        // With the disk gone and the files closed, the same collection is run again and must go
        // through.
        messages.clear();
        collectAnsweringOk();
        QCOMPARE(describeAll(messages), (QStringList{Asked, Collected}));
        // The shift report over a wide span of dates must succeed and hold one shift of all 20,000
        // records.
        const QList<Shift> shifts =
            stores->history().reports().shifts(QDate(2000, 1, 1), QDate(2100, 1, 1)).value();
        QCOMPARE(shifts.size(), 1);
        QCOMPARE(shifts[0].recordCount, 20000);
    }

    // --- a ledger that cannot be read

    void anUnreadableLedgerIsShownEmptyAndLeftAlone_data()
    {
        // damaged false closes the ledger before the window opens; true corrupts the file under
        // the open stores.
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<QString>("cause"); // what follows the word that it could not be read
        QTest::newRow("ledger not open") << false << QString();
        QTest::newRow("file damaged after opening")
            << true
            << u"\n账本数据库“%1”已经损坏。\n请管理员重建记帐数据库，损坏的文件会保留下来。"_s;
    }
    void anUnreadableLedgerIsShownEmptyAndLeftAlone()
    {
        QFETCH(bool, damaged);
        QFETCH(QString, cause);
        QVERIFY(insertRecords(ledgerPath(), TwoRecords));
        openDatabases();
        if (damaged) {
            // Bytes of the first page, which every read begins with, in the part that
            // also tells SQLite the file has changed since it last looked.
            QByteArray bytes = dir->readFile(LedgerDatabaseFileName());
            bytes[30] = static_cast<char>(bytes[30] ^ 0x5a);
            QFile file(ledgerPath());
            QVERIFY(file.open(QIODevice::ReadWrite));
            QCOMPARE(file.write(bytes), bytes.size());
            file.close();
        } else {
            // The not-open case: the stores hold no ledger at all.
            stores->closeLedger();
        }
        // Taken after any damage, so the check at the end shows the window wrote nothing over it.
        const QByteArray before = dir->readFile(LedgerDatabaseFileName());

        // The box comes while the window opens, so its answer is queued first.
        messages.answerNext(MessageAnswer::Ok);
        openWindow();
        QCOMPARE(describeAll(messages),
                 QStringList{Unreadable + cause.replace(u"%1"_s, ledgerPath())});
        QCOMPARE(listRows(), QList<QStringList>{});
        QCOMPARE(totals(), (QStringList{u"0"_s, u"0"_s}));
        QCOMPARE(summaryRows(), summaryWith({}));
        QVERIFY(!button(u"收帐按钮"_s)->isEnabled());
        QVERIFY(!button(u"导出按钮"_s)->isEnabled());
        click(u"收帐按钮"_s); // a disabled button does nothing
        // Still the one box: the disabled button started nothing.
        QCOMPARE(messages.shown().size(), 1);

        window.reset();
        stores.reset();
        QCOMPARE(dir->readFile(LedgerDatabaseFileName()), before);
    }

    // --- the export

    void exportWritesTheRecordsShown()
    {
        // A comma in a name, a text starting with =, embedded quotes and a date that does not
        // parse test the CSV's quoting.
        const QStringList records{u"2004-03-07 09:05:00|01号|12.5|老,王|按金额|12.5"_s,
                                  u"2004-03-07 23:59:59|02号|0.1|=1+2|按实收|0.05"_s,
                                  u"昨天|03号|-3|\"小\"李|按实收|-3"_s};
        openWith(records);
        const QString path = dir->filePath(u"账本.csv"_s);
        fileDialogs->answerNext(path);
        messages.answerNext(MessageAnswer::Ok);
        click(u"导出按钮"_s);

        QCOMPARE(fileDialogs->asked().size(), 1);
        QVERIFY(fileDialogs->asked()[0].save);
        QCOMPARE(fileDialogs->asked()[0].title, u"导出记录"_s);
        QCOMPARE(fileDialogs->asked()[0].filter, CsvFilter);
        QCOMPARE(fileDialogs->asked()[0].defaultSuffix, u"csv"_s);
        QCOMPARE(describeAll(messages),
                 QStringList{describe(MessageIcon::Information, u"导出"_s,
                                      u"已将3条记录导出到文件“"_s + QDir::toNativeSeparators(path) +
                                          u"”。"_s)});
        // A formula-like name stays a text; a comma or a quote is quoted.
        const QByteArray expected =
            "\xEF\xBB\xBF"_ba + u"机器号,金额,日期,管理员,收费方式,实际收费\r\n"
                                u"01号,12.5,2004-03-07 09:05:00,\"老,王\",按金额,12.5\r\n"
                                u"02号,0.1,2004-03-07 23:59:59,'=1+2,按实收,0.05\r\n"
                                u"03号,-3,昨天,\"\"\"小\"\"李\",按实收,-3\r\n"_s.toUtf8();
        QCOMPARE(dir->readFile(u"账本.csv"_s), expected);
        // A new file, readable as any other the operator makes: 0666 less the umask.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        struct stat status
        {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
        QCOMPARE(status.st_mode & 07777, 0666 & ~mask);
        // Only the CSV is added to the directory, so no temporary file is left behind.
        QCOMPARE(entries(dir->path()), (QStringList{u"bak.edb"_s, u"history.edb"_s, u"system.dat"_s,
                                                    u"zb.edb"_s, u"账本.csv"_s}));
    }

    void aFailedExportLeavesNoFile_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("folderExists");
        // An existing folder, made read-only, that already holds a 记录.csv reading "old".
        QTest::newRow("folder that takes no new file") << u"导出"_s << true;
        // A folder that does not exist and must not be created.
        QTest::newRow("no such folder") << u"没有的文件夹"_s << false;
    }
    void aFailedExportLeavesNoFile()
    {
        QFETCH(QString, folder);
        QFETCH(bool, folderExists);
        openWith(TwoRecords);
        const QString folderPath = dir->filePath(folder);
        const QString path = folderPath + u"/记录.csv"_s;
        if (folderExists) {
            QVERIFY(QDir().mkdir(folderPath));
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        {
            // Write access comes back when the block ends, before the folder is inspected.
            std::unique_ptr<WithoutWriteAccess> readOnly;
            if (folderExists)
                readOnly = std::make_unique<WithoutWriteAccess>(folderPath, dir->path());
            fileDialogs->answerNext(path);
            messages.answerNext(MessageAnswer::Ok);
            click(u"导出按钮"_s);
        }
        QCOMPARE(describeAll(messages),
                 QStringList{describe(MessageIcon::Stop, u"错误"_s,
                                      u"无法写入文件“"_s + QDir::toNativeSeparators(path) +
                                          u"”，没有导出记录。"_s)});
        if (folderExists) {
            // The old file is untouched and nothing was added beside it.
            QCOMPARE(entries(folderPath), QStringList{u"记录.csv"_s});
            QCOMPARE(dir->readFile(folder + u"/记录.csv"_s), "old"_ba);
        } else {
            QVERIFY(!QFileInfo::exists(folderPath));
        }
    }

    void aCancelledExportWritesNothing()
    {
        openWith(TwoRecords);
        const QStringList before = entries(dir->path());
        // The dialog is cancelled: no box follows and no file is written.
        fileDialogs->cancelNext();
        click(u"导出按钮"_s);
        QCOMPARE(fileDialogs->asked().size(), 1);
        QVERIFY(messages.shown().isEmpty());
        QCOMPARE(entries(dir->path()), before);
    }

    // Any operator may export: the dialog's answer never replaces a file of the program,
    // however the path is spelled, and nothing is written.
    void anExportNeverReplacesTheProgramsFiles_data()
    {
        QTest::addColumn<QString>("chosen"); // relative to the program directory
        QTest::newRow("the ledger") << u"zb.edb"_s;
        QTest::newRow("the operators") << u"system.dat"_s;
        QTest::newRow("the timing database") << u"bak.edb"_s;
        QTest::newRow("the ledger's journal") << u"zb.edb-journal"_s;
        QTest::newRow("the history") << u"history.edb"_s;
        QTest::newRow("a skin") << u"Skins/mxskin21.skn"_s;
        // A path through ".." that ends at the ledger.
        QTest::newRow("through \"..\"") << u"导出/../zb.edb"_s;
        // A link whose name looks like an ordinary export but points at the ledger.
        QTest::newRow("a link to the ledger") << u"导出/账本.csv"_s;
    }
    void anExportNeverReplacesTheProgramsFiles()
    {
        QFETCH(QString, chosen);
        QVERIFY(QDir(dir->path()).mkpath(u"Skins"_s));
        QVERIFY(dir->writeFile(u"Skins/mxskin21.skn"_s, "skin"));
        QVERIFY(QDir(dir->path()).mkdir(u"导出"_s));
        QVERIFY(QFile::link(ledgerPath(), dir->filePath(u"导出/账本.csv"_s)));
        openWith(TwoRecords);
        const QStringList before = entries(dir->path());
        // A snapshot of the program's files; history.edb is checked only through the directory
        // listing.
        QMap<QString, QByteArray> contents;
        for (const QString& name :
             {u"zb.edb"_s, u"system.dat"_s, u"bak.edb"_s, u"Skins/mxskin21.skn"_s})
            contents[name] = dir->readFile(name);

        const QString path = dir->filePath(chosen);
        fileDialogs->answerNext(path);
        messages.answerNext(MessageAnswer::Ok);
        click(u"导出按钮"_s);

        QCOMPARE(describeAll(messages),
                 QStringList{describe(MessageIcon::Stop, u"错误"_s,
                                      u"不能保存到“"_s + QDir::toNativeSeparators(path) +
                                          u"”：这是本程序自己使用的文件，覆盖它会损坏本程序。"
                                          u"没有写入任何文件，请换一个文件名或文件夹。"_s)});
        // Nothing created or changed, and the link is still a link.
        QCOMPARE(entries(dir->path()), before);
        for (auto file = contents.cbegin(); file != contents.cend(); ++file)
            QCOMPARE(dir->readFile(file.key()), file.value());
        QVERIFY(QFileInfo(dir->filePath(u"导出/账本.csv"_s)).isSymLink());
        QCOMPARE(storedCount(ledgerPath()), 2);
    }

    // --- the window itself

    // The count axis labels whole numbers: ticks in whole steps, so that no two of them
    // read the same (with one record, ticks of 0.2 all read "0" or "1").
    void theCountAxisTicksAreWhole_data()
    {
        // The expected top of the count axis for each number of records.
        QTest::addColumn<int>("records");
        QTest::addColumn<double>("top");
        QTest::newRow("empty") << 0 << 5.0;
        QTest::newRow("one") << 1 << 5.0;
        QTest::newRow("six") << 6 << 10.0;
        QTest::newRow("eleven") << 11 << 25.0;
    }
    void theCountAxisTicksAreWhole()
    {
        QFETCH(int, records);
        QFETCH(double, top);
        // Every record at 21:30, so the highest hourly count equals records.
        openWith(QStringList(records, u"2004-03-07 21:30:00|01号|2|小王|按金额|2"_s));
        QValueAxis* counts = nullptr;
        for (QAbstractAxis* axis :
             control<QChartView>(*window, u"小时图表"_s)->chart()->axes(Qt::Vertical)) {
            if (axis->titleText() == u"数目"_s)
                counts = qobject_cast<QValueAxis*>(axis);
        }
        QVERIFY(counts != nullptr);
        QCOMPARE(counts->min(), 0.0);
        QCOMPARE(counts->max(), top);
        // With a top of 5 and six ticks the step is 1; with five ticks it would be 1.25 and fail.
        const double step = counts->max() / (counts->tickCount() - 1);
        QCOMPARE(step, std::round(step));
    }

    void theWindowGrowsWithItsListsAndChart()
    {
        openWith(TwoRecords);
        QCOMPARE(window->windowTitle(), u"账本"_s);
        QCOMPARE(window->size(), QSize(800, 600));
        // openWindow does not wait, so visibility is polled.
        QTRY_VERIFY(window->isVisible());
        const int listWidth = view(u"RecordList"_s)->width();
        const int summaryHeight = view(u"HourlySummaryList"_s)->height();
        const int chartHeight = control<QChartView>(*window, u"小时图表"_s)->height();
        window->resize(1100, 800);
        // Layout follows the resize through events, so the list's width is polled; once it has
        // grown the other two are checked directly.
        QTRY_VERIFY(view(u"RecordList"_s)->width() > listWidth);
        QVERIFY(view(u"HourlySummaryList"_s)->height() > summaryHeight);
        QVERIFY(control<QChartView>(*window, u"小时图表"_s)->height() > chartHeight);

        QCOMPARE(control<QLabel>(*window, u"总额标签"_s)->text(), u"总额："_s);
        QCOMPARE(control<QLabel>(*window, u"实收标签"_s)->text(), u"实收："_s);
        QCOMPARE(button(u"收帐按钮"_s)->text(), u"收帐"_s);
        QCOMPARE(button(u"导出按钮"_s)->text(), u"导出…"_s);
        QCOMPARE(button(u"关闭按钮"_s)->text(), u"关闭"_s);
        click(u"关闭按钮"_s);
        QVERIFY(!window->isVisible());
        QVERIFY(messages.shown().isEmpty());
        // Closing leaves the records in the file.
        QCOMPARE(storedCount(ledgerPath()), 2);
    }

    // Screen readers name every list and the chart, and hear both totals with their
    // captions and figures, also after the figures change.
    void everyListAndValueIsNamed()
    {
        CurrentOperator = Admin;
        openWith(TwoRecords);
        // Every table in the window, not only the two named below, must carry an accessible name.
        for (const QTableView* list : window->findChildren<QTableView*>())
            QVERIFY2(!list->accessibleName().isEmpty(), qPrintable(list->objectName()));
        QCOMPARE(view(u"RecordList"_s)->accessibleName(), u"账本记录"_s);
        QCOMPARE(view(u"HourlySummaryList"_s)->accessibleName(), u"每小时汇总"_s);
        QCOMPARE(control<QChartView>(*window, u"小时图表"_s)->accessibleName(),
                 u"每小时收入图表"_s);
        // The accessible name of each value label, which must join its caption and its figure.
        const auto heard = [this] {
            QStringList names;
            for (const QString& value : {u"总额值"_s, u"实收值"_s})
                names.append(QAccessible::queryAccessibleInterface(control<QLabel>(*window, value))
                                 ->text(QAccessible::Name));
            return names;
        };
        QCOMPARE(heard(), (QStringList{u"总额：22.5"_s, u"实收：20.5"_s}));
        messages.answerNext(MessageAnswer::Ok);
        messages.answerNext(MessageAnswer::Ok);
        // A collection changes the figures, and the names must follow them to 0.
        click(u"收帐按钮"_s);
        QCOMPARE(describeAll(messages), (QStringList{Asked, Collected}));
        QCOMPARE(heard(), (QStringList{u"总额：0"_s, u"实收：0"_s}));
    }

    // From the records Tab leaves the lists and reaches the three buttons, each pressed
    // with Space; Shift+Tab goes back the same way.
    void tabReachesTheButtons()
    {
        CurrentOperator = Admin;
        openWith(TwoRecords);
        // Focus starts in the record list; tabWalk returns where each Tab press lands, ending back
        // at the list.
        QVERIFY(test::focusIn(*window, *view(u"RecordList"_s)));
        const QStringList forth{u"HourlySummaryList"_s, u"导出按钮"_s, u"收帐按钮"_s, u"关闭按钮"_s,
                                u"RecordList"_s};
        QCOMPARE(test::tabWalk(), forth);
        QStringList back = forth;
        std::reverse(back.begin(), back.end());
        // Backwards is the same walk reversed from the list: forth reversed starts with
        // RecordList, so it is dropped and appended, giving 关闭按钮, 收帐按钮, 导出按钮, HourlySummaryList,
        // RecordList.
        back = back.mid(1) << u"RecordList"_s;
        QCOMPARE(test::tabWalk(true), back);

        // Three Tabs from the record list land on the summary, 导出 and then 收帐.
        for (int press = 0; press < 3; ++press)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), button(u"收帐按钮"_s));
        messages.answerNext(MessageAnswer::Cancel);
        // Space presses 收帐; the question is answered Cancel, so the file keeps both records.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(describeAll(messages), QStringList{Asked});
        QCOMPARE(storedCount(ledgerPath()), 2);
    }
};

QTEST_MAIN(TestLedgerWindow)
#include "tst_ledgerwindow.moc"
