/*
 * Checks the encrypted record stores end to end. Each test books or saves through RecordStores and
 * lets it leave scope. It then reads back either through a fresh RecordStores or through a raw
 * RecordDatabases handle that runs SQL on the file. The helpers turn a read into plain strings and
 * lists, so one QCOMPARE covers a whole record or table. Every store and raw handle here is built
 * with the same key iteration count, and every file is made with the one test pass phrase.
 */
#include "TestKeyLimits.h"
#include "TestProgramDir.h"
#include "storage/RecordDatabases.h"
#include "storage/RecordStores.h"

#include <QTest>
#include <QTimeZone>
#include <limits>
#include <memory>
#include <sqlite3.h>

using namespace quorvel;
using namespace Qt::StringLiterals;
using test::TestProgramDir;

// Registers StoredMoney with the meta-type system, which QTest::addColumn and QFETCH need in order
// to carry it as a data column.
Q_DECLARE_METATYPE(quorvel::StoredMoney)

namespace {

// A reference to the shared test pass phrase; every create, open and probe below that is expected
// to succeed uses it.
const QByteArray& PassPhrase = test::TestPassPhrase;

// Each row of the query on a file of the test's, its columns' text joined by "|" ("NULL"
// for nothing); one row saying why when the file or the query fails.
QStringList rawRows(const QString& path, const QByteArray& passPhrase, const char* sql)
{
    // Opens the file under its own connection name, "raw", apart from any RecordStores, with the
    // same iteration count every store in these tests is built with.
    RecordDatabases raw(test::QuickDatabaseKeyIterations);
    // A file that does not open yields a single row naming the failure, which fails any comparison
    // against the expected data rows.
    if (!raw.OpenDatabase(path, u"raw"_s, passPhrase))
        return {u"does not open: "_s + raw.lastError()};
    QStringList rows;
    // readSql hands the callback the open sqlite3 handle; the callback returns false, with
    // SQLite's message in error, when the statement does not prepare.
    const bool read = raw.readSql(u"raw"_s, [&](sqlite3* db, const QByteArray&, QString& error) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
            error = QString::fromUtf8(sqlite3_errmsg(db));
            return false;
        }
        // The statement runs once, stepping until sqlite3_step stops returning SQLITE_ROW, so a
        // query with no rows gives an empty list.
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QStringList columns;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                // sqlite3_column_text yields null for an SQL NULL, which is shown here as the text
                // NULL; other values come back in SQLite's text form, so a real 3 reads as 3.0.
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
                columns << QString::fromUtf8(text ? text : "NULL");
            }
            rows << columns.join(u'|');
        }
        // Releases the prepared statement before the callback returns; an unfinalized statement
        // keeps the connection from closing.
        sqlite3_finalize(statement);
        return true;
    });
    // A failed read discards any rows gathered and returns one row naming the failure.
    return read ? rows : QStringList{u"does not read: "_s + raw.lastError()};
}

// A ledger record as a read hands it over, its texts decoded.
struct ReadRecord
{
    // The row's date-time text, decoded from UTF-8; it is empty when no date-time was booked.
    QString dateText;
    // Whether row.date() held a value; ledgerRecordsReadBackAsBooked requires it to agree with
    // dateText being non-empty.
    bool hasDate = false;
    QString machine;
    QString operatorName;
    QString chargeWay;
    // Both amounts stay StoredMoney, so tests can compare them by value and by their text().
    StoredMoney amount;
    StoredMoney actualCharge;
};

// Collects every row that readAll hands over, or returns nullopt when readAll reports failure, so
// a failed read is told apart from an empty ledger.
std::optional<QList<ReadRecord>> ledgerRecords(Ledger& ledger)
{
    QList<ReadRecord> records;
    if (!ledger.readAll([&](const Ledger::Row& row) {
            // The braced values follow ReadRecord's field order: date text, whether a date parsed,
            // machine, operator, charge way, amount, actual charge. Reordering either side would
            // silently mix up the fields that share a type.
            records.append({QString::fromUtf8(row.dateText()), row.date().has_value(),
                            QString::fromUtf8(row.machine()), QString::fromUtf8(row.operatorName()),
                            QString::fromUtf8(row.chargeWay()), row.amount(), row.actualCharge()});
        }))
        return std::nullopt;
    return records;
}

// Reduces a read to its machine texts in booking order. A failed read becomes the single entry
// "does not read", so it never equals an expected list, not even the empty one.
QStringList machinesOf(const std::optional<QList<ReadRecord>>& records)
{
    if (!records)
        return {u"does not read"_s};
    QStringList machines;
    for (const ReadRecord& record : *records)
        machines.append(record.machine);
    return machines;
}

// A record on the given machine at 10:00 on 2026-12-01, by operator 李四, with 2.5 as both amount
// and actual charge; recordsKeepTheirOrder later collects for that operator at 23:00 on the same
// day.
LedgerRecord bookedOn(const QString& machine)
{
    return {QDateTime(QDate(2026, 12, 1), QTime(10, 0)),
            u"李四"_s,
            machine,
            StoredMoney::of(2.5),
            StoredMoney::of(2.5),
            u"按金额"_s};
}

} // namespace

// The typed stores as the program uses them: what each writes reaches its file in the
// form the file keeps, and reads back as it was written, whatever else the stores did
// meanwhile.
class TestRecordStores : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestProgramDir> dir;

    // Gives a path inside the current test's directory; dir is remade before each test function,
    // so each test starts with no files.
    [[nodiscard]] QString path(const QString& name) const { return dir->filePath(name); }

private slots:
    void init()
    {
        // QtTest calls init before each test function; assigning a new TestProgramDir destroys the
        // previous one.
        dir = std::make_unique<TestProgramDir>();
        QVERIFY(dir->isValid());
    }

    // A record reads back from the file as it was booked: its date-time to the second in
    // local time, its amounts as the single-precision values they were rounded to, its texts
    // whole, however long and whatever their characters.
    void ledgerRecordsReadBackAsBooked_data()
    {
        // date and text are what gets booked, with text used at once as machine, operator and
        // charge way, and amount is the requested double; dateText, storedAmount and amountText
        // are what the read must give back.
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("dateText");
        QTest::addColumn<StoredMoney>("storedAmount");
        QTest::addColumn<QString>("amountText");

        // The 678 milliseconds are there to be dropped: the expected text stops at the seconds.
        const QDateTime booked(QDate(2024, 3, 5), QTime(14, 7, 9, 678));
        QTest::newRow("as booked") << booked << u"05号"_s << 0.35 << u"2024-03-05 14:07:09"_s
                                   << StoredMoney{0.35F} << u"0.35"_s;
        // The expected text is this UTC moment's local-time form, computed at run time, so the row
        // holds in whatever zone the test runs; the amount also covers a negative value.
        const QDateTime utc(QDate(2024, 7, 1), QTime(23, 30, 5), QTimeZone::utc());
        QTest::newRow("a date-time in UTC as the same local moment")
            << utc << u"05号"_s << -0.35 << utc.toLocalTime().toString(u"yyyy-MM-dd HH:mm:ss")
            << StoredMoney{-0.35F} << u"-0.35"_s;
        // A null QDateTime must read back as empty text and, through the check against dateText,
        // as no date.
        QTest::newRow("no date-time")
            << QDateTime() << u"05号"_s << 2.6 << QString() << StoredMoney{2.6F} << u"2.6"_s;
        QTest::newRow("texts longer than their fields")
            << booked << u"一二三四五六七八九十"_s << 600.0 << u"2024-03-05 14:07:09"_s
            << StoredMoney{600.0F} << u"600"_s;
        // 16777217 is above 2 to the power 24, beyond what a float holds exactly, so it rounds to
        // 16777216; the characters have no GBK form, yet they must still read back whole.
        QTest::newRow("texts outside GBK")
            << booked << u"€😀"_s << 16777217.0 << u"2024-03-05 14:07:09"_s
            << StoredMoney{16777216.0F} << u"16777220"_s; // 7 digits shown
        // 1e300 is out of float range, so the expected stored value is the largest finite float
        // rather than infinity, with whatever text() that value gives. The texts here are null
        // QStrings.
        QTest::newRow("empty texts") << booked << QString() << 1e300 << u"2024-03-05 14:07:09"_s
                                     << StoredMoney{std::numeric_limits<float>::max()}
                                     << StoredMoney{std::numeric_limits<float>::max()}.text();
    }
    void ledgerRecordsReadBackAsBooked()
    {
        QFETCH(QDateTime, date);
        QFETCH(QString, text);
        QFETCH(double, amount);
        QFETCH(QString, dateText);
        QFETCH(StoredMoney, storedAmount);
        QFETCH(QString, amountText);
        {
            // The booking goes through a RecordStores destroyed at the end of this block, so the
            // checks below read the file through a second one, not through anything still in
            // memory.
            RecordStores stores(test::QuickDatabaseKeyIterations);
            QVERIFY(stores.createLedger(path(Ledger::fileName()), PassPhrase));
            QVERIFY(stores.openLedger(path(Ledger::fileName()), PassPhrase));
            // The actual charge is half the amount; for example, 0.35 gives 0.175, a second
            // rounded value checked at the end.
            QVERIFY(stores.ledger().append(
                {date, text, text, StoredMoney::of(amount), StoredMoney::of(amount / 2), text}));
        }
        RecordStores stores(test::QuickDatabaseKeyIterations);
        QVERIFY(stores.openLedger(path(Ledger::fileName()), PassPhrase));
        QCOMPARE(stores.ledger().count(), 1);
        const std::optional<QList<ReadRecord>> records = ledgerRecords(stores.ledger());
        QVERIFY(records && records->size() == 1);
        const ReadRecord& read = records->first();
        QCOMPARE(read.dateText, dateText);
        // A date must be present exactly when the expected text is non-empty, so the "no
        // date-time" row checks both.
        QCOMPARE(read.hasDate, !dateText.isEmpty());
        QCOMPARE(read.machine, text);
        QCOMPARE(read.operatorName, text);
        QCOMPARE(read.chargeWay, text);
        // Checked both as a stored value and as its shown digits; for example, 16777216 is shown
        // as 16777220.
        QCOMPARE(read.amount, storedAmount);
        QCOMPARE(read.amount.text(), amountText);
        QCOMPARE(read.actualCharge, StoredMoney::of(amount / 2));
    }

    // What a booking leaves in the file: the fields table, a date-time as its text, texts as
    // text, an amount as the real its single-precision value is.
    void whatReachesTheLedgerFile()
    {
        const QString file = path(Ledger::fileName());
        {
            // Closed at the end of the block, before the raw reads open the same file.
            RecordStores stores(test::QuickDatabaseKeyIterations);
            QVERIFY(stores.createLedger(file, PassPhrase));
            QVERIFY(stores.openLedger(file, PassPhrase));
            QVERIFY(stores.ledger().append({QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)),
                                            u"超级管理员"_s, u"05号"_s, StoredMoney::of(0.35),
                                            StoredMoney::of(3), u"按金额"_s}));
        }
        // In position order the fields table lists the six columns; the two numbers after each
        // name are compared as they stand.
        QCOMPARE(rawRows(file, PassPhrase, "SELECT * FROM fields ORDER BY position"),
                 QStringList({u"1|日期|8|20"_s, u"2|机器号|10|8"_s, u"3|金额2|5|20"_s,
                              u"4|管理员|10|12"_s, u"5|收费方式|10|6"_s, u"6|实际收费|5|20"_s}));
        // Selects each column's storage type beside its value. 金额2 compares false (0) with the
        // double 0.35 and true (1) with 0.3499999940395355, so the stored real is the float 0.35
        // widened, not the double. 实际收费 reads as 3.0, SQLite's text for the real 3.
        QCOMPARE(rawRows(file, PassPhrase,
                         "SELECT typeof(\"日期\"), \"日期\", typeof(\"机器号\"), \"机器号\", "
                         "typeof(\"金额2\"), \"金额2\" = CAST(0.35 AS REAL), "
                         "\"金额2\" = 0.3499999940395355, typeof(\"管理员\"), \"管理员\", "
                         "typeof(\"收费方式\"), typeof(\"实际收费\"), \"实际收费\" FROM records"),
                 QStringList{u"text|2024-03-05 14:07:09|text|05号|real|0|1|text|超级管理员|text|"
                             u"real|3.0"_s});
    }

    // A record that holds nothing (a blank one of an older file, or one edited by hand)
    // reads as empty texts, no date-time and amounts of 0.
    void blankRecordsReadEmpty()
    {
        {
            // Both files are only created, not opened, and stores is destroyed before the raw
            // handles write to them.
            RecordStores stores(test::QuickDatabaseKeyIterations);
            QVERIFY(stores.createLedger(path(Ledger::fileName()), PassPhrase));
            QVERIFY(stores.createTiming(path(TimingTable::fileName()), PassPhrase));
        }
        // A raw handle adds one all-default row to the records table of each file, without going
        // through the stores.
        for (const QString& name : {Ledger::fileName(), TimingTable::fileName()}) {
            RecordDatabases raw(test::QuickDatabaseKeyIterations);
            QVERIFY(raw.OpenDatabase(path(name), u"raw"_s, PassPhrase));
            // Succeeds only if sqlite3_exec returns SQLITE_OK; no error text is filled in when it
            // fails.
            QVERIFY(raw.runSql(u"raw"_s, [](sqlite3* db, const QByteArray&, QString&) {
                return sqlite3_exec(db, "INSERT INTO records DEFAULT VALUES", nullptr, nullptr,
                                    nullptr) == SQLITE_OK;
            }));
        }
        RecordStores stores(test::QuickDatabaseKeyIterations);
        QVERIFY(stores.openTiming(path(TimingTable::fileName()), PassPhrase));
        QVERIFY(stores.openLedger(path(Ledger::fileName()), PassPhrase));
        const std::optional<QList<ReadRecord>> records = ledgerRecords(stores.ledger());
        QVERIFY(records && records->size() == 1);
        const ReadRecord& read = records->first();
        QCOMPARE(read.dateText, QString());
        QVERIFY(!read.hasDate);
        QCOMPARE(read.machine, QString());
        QCOMPARE(read.operatorName, QString());
        QCOMPARE(read.chargeWay, QString());
        // Amounts are checked through text(): each NULL amount column must read as money whose
        // text is 0.
        QCOMPARE(read.amount.text(), u"0"_s);
        QCOMPARE(read.actualCharge.text(), u"0"_s);
        // The timing table's blank row must load as one default StoredMachine, and the load must
        // still count as complete.
        const TimingRead machines = stores.timing().load();
        QVERIFY(machines.complete);
        QCOMPARE(machines.machines, QList<StoredMachine>{StoredMachine{}});
    }

    // The records come back in the order they were booked, from the file: after a
    // reopening, after other stores were read and written, and after a collection emptied
    // the ledger.
    void recordsKeepTheirOrder()
    {
        const QString ledger = path(Ledger::fileName());
        const QString timing = path(TimingTable::fileName());
        // Three machines, of which only the first has a state; the same table is saved after each
        // booking.
        QList<StoredMachine> table(3);
        table[0].machine = u"01号"_s;
        table[0].state = u"计时"_s;
        table[1].machine = u"02号"_s;
        table[2].machine = u"03号"_s;
        {
            RecordStores stores(test::QuickDatabaseKeyIterations);
            QVERIFY(stores.createTiming(timing, PassPhrase));
            QVERIFY(stores.createLedger(ledger, PassPhrase));
            QVERIFY(stores.openTiming(timing, PassPhrase));
            QVERIFY(stores.openLedger(ledger, PassPhrase));
            // Each booking is followed by a full save of the timing table, so writes to the two
            // files interleave.
            for (const QString& machine : {u"01号"_s, u"02号"_s, u"03号"_s}) {
                QVERIFY(stores.ledger().append(bookedOn(machine)));
                QVERIFY(stores.timing().save(table));
            }
        }
        RecordStores stores(test::QuickDatabaseKeyIterations);
        QVERIFY(stores.openTiming(timing, PassPhrase));
        QVERIFY(stores.openLedger(ledger, PassPhrase));
        // History has no create call in these tests: openHistory alone is used on a new path.
        QVERIFY(stores.openHistory(path(History::fileName()), PassPhrase));
        // The timing table is loaded both before and after the ledger is read, to show that
        // reading one store leaves the other as it was saved.
        QCOMPARE(stores.timing().load().machines, table);
        QCOMPARE(stores.ledger().count(), 3);
        QCOMPARE(machinesOf(ledgerRecords(stores.ledger())),
                 (QStringList{u"01号"_s, u"02号"_s, u"03号"_s}));
        QCOMPARE(stores.timing().load().machines, table);

        // Collecting for 李四 at 23:00 on the day of the bookings must return Collected and leave
        // the ledger empty, judged both by count and by its rows.
        QCOMPARE(stores.collect(u"李四"_s, QDateTime(QDate(2026, 12, 1), QTime(23, 0))),
                 Collection::Collected);
        QCOMPARE(stores.ledger().count(), 0);
        QCOMPARE(machinesOf(ledgerRecords(stores.ledger())), QStringList());
        QVERIFY(stores.ledger().append(bookedOn(u"04号"_s)));
        // After closeAll the ledger is reopened from its path, so the single record after the
        // collection must come from the file.
        stores.closeAll();

        QVERIFY(stores.openLedger(ledger, PassPhrase));
        QCOMPARE(stores.ledger().count(), 1);
        QCOMPARE(machinesOf(ledgerRecords(stores.ledger())), QStringList{u"04号"_s});
    }

    // Each store's file is protected by the pass phrase from its first byte: none of what
    // was written shows in it, and it opens with that pass phrase alone. (Moving the files
    // to a new pass phrase is PassPhraseMove's, tested in tst_passphrasemove.)
    void storesFilesAreProtected_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("timing table") << TimingTable::fileName();
        QTest::newRow("ledger") << Ledger::fileName();
        QTest::newRow("history") << History::fileName();
    }
    void storesFilesAreProtected()
    {
        QFETCH(QString, name);
        const QString written = u"第二条记录"_s;
        {
            RecordStores stores(test::QuickDatabaseKeyIterations);
            // Each row writes the same text into its own store: as a machine remark, as a ledger
            // machine name, or as a history entry's details.
            if (name == TimingTable::fileName()) {
                QVERIFY(stores.createTiming(path(name), PassPhrase));
                QVERIFY(stores.openTiming(path(name), PassPhrase));
                StoredMachine machine;
                machine.remark = written;
                QVERIFY(stores.timing().save({machine}));
            } else if (name == Ledger::fileName()) {
                QVERIFY(stores.createLedger(path(name), PassPhrase));
                QVERIFY(stores.openLedger(path(name), PassPhrase));
                QVERIFY(stores.ledger().append(bookedOn(written)));
            } else {
                // History is opened without a create call and written through stores.log; entry 1
                // is read back so the text is known to have reached the store before the file is
                // examined.
                QVERIFY(stores.openHistory(path(name), PassPhrase));
                stores.log({QDateTime(QDate(2026, 12, 1), QTime(10, 0)), u"李四"_s, u"上机"_s,
                            u"01号"_s, written});
                QCOMPARE(stores.history().auditLog().entry(1).value_or(LoggedEntry{}).entry.details,
                         written);
            }
        }
        // Read as raw bytes after stores has closed at the end of the block.
        const QByteArray bytes = dir->readFile(name);
        QVERIFY(bytes.size() > 0);
        // A plain SQLite database file starts with this header text, so its absence shows the
        // first bytes are not a plain database header.
        QVERIFY(!bytes.startsWith("SQLite format 3"));
        // Nor does the UTF-8 form of the written text appear anywhere in the bytes.
        QVERIFY(!bytes.contains(written.toUtf8()));

        // Each probe opens the file under its own connection name, "probe", with the given phrase
        // and reports whether it opened; the handle closes as the lambda returns.
        const auto opens = [&](const std::optional<QByteArray>& phrase) {
            RecordDatabases probe(test::QuickDatabaseKeyIterations);
            return probe.OpenDatabase(path(name), u"probe"_s, phrase);
        };
        // No phrase, an empty one, a different one, and the right one less its last byte must all
        // fail; only the exact pass phrase opens the file.
        QVERIFY(!opens(std::nullopt));
        QVERIFY(!opens(QByteArray()));
        QVERIFY(!opens(QByteArrayLiteral("Test-phrase#8")));
        QVERIFY(!opens(PassPhrase.left(PassPhrase.size() - 1)));
        QVERIFY(opens(PassPhrase));
    }

    // A history made now has the tables of those made before, column for column, so that
    // every program that reads the file reads it alike.
    void theHistoryKeepsItsTables()
    {
        {
            // Only opened: the tables compared below are the ones that opening a new history file
            // makes.
            RecordStores stores(test::QuickDatabaseKeyIterations);
            QVERIFY(stores.openHistory(path(History::fileName()), PassPhrase));
        }
        // sqlite_master keeps each CREATE TABLE statement as text. Ordered by name, the four come
        // back as log, outbox, refused and shifts, and any change of column, type, constraint or
        // spacing fails the comparison.
        QCOMPARE(
            rawRows(path(History::fileName()), PassPhrase,
                    "SELECT sql FROM sqlite_master WHERE name IN ('shifts', 'log', 'outbox', "
                    "'refused') ORDER BY name"),
            (QStringList{
                u"CREATE TABLE log(number INTEGER PRIMARY KEY, time TEXT, operator TEXT, "
                u"action TEXT, machine TEXT, details TEXT, previous BLOB, hash BLOB)"_s,
                u"CREATE TABLE outbox(sequence INTEGER PRIMARY KEY AUTOINCREMENT, kind INTEGER "
                u"NOT NULL, id TEXT NOT NULL, time TEXT, since TEXT, number INTEGER, count "
                u"INTEGER, machine TEXT, operator TEXT, amount TEXT, actual TEXT, label TEXT, "
                u"details TEXT, hash TEXT, previous TEXT)"_s,
                u"CREATE TABLE refused(sequence INTEGER PRIMARY KEY, kind INTEGER NOT NULL, id "
                u"TEXT NOT NULL, time TEXT, since TEXT, number INTEGER, count INTEGER, machine "
                u"TEXT, operator TEXT, amount TEXT, actual TEXT, label TEXT, details TEXT, hash "
                u"TEXT, previous TEXT, reason TEXT NOT NULL)"_s,
                u"CREATE TABLE shifts(number INTEGER PRIMARY KEY, start TEXT, end TEXT, "
                u"operator TEXT, records INTEGER, total TEXT, actual TEXT, last_entry INTEGER, "
                u"last_hash BLOB)"_s}));
    }
};

// Supplies main() with a QCoreApplication and no GUI; the .moc include carries the Q_OBJECT code
// for the class in this file.
QTEST_GUILESS_MAIN(TestRecordStores)
#include "tst_recordstores.moc"
