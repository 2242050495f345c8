/*
 * Exercises RecordDatabases, which creates record files from a field list, opens them under
 * aliases, and writes, reads and batches their records. Helpers at the top create files holding a
 * set number of blank records and read one field back in its type. Others reach into a plain file
 * through raw sqlite3 calls to see what was stored. The tests cover how values convert to each
 * field type and what a batch commits or rolls back, including nested, refused, full-disk and
 * orphaned batches. They also cover which damaged or foreign files are refused at opening,
 * prepared keys, and reading a protected file with the sqlcipher command-line client.
 */
#include "FullDisk.h"
#include "Patience.h"
#include "TestKeyLimits.h"
#include "TestProgramDir.h"
#include "storage/DatabaseSchemas.h"
#include "storage/PreparedDatabaseKeys.h"
#include "storage/RecordDatabases.h"
#include "storage/RecordSqlite.h"
#include "storage/StoredDateTime.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTimeZone>
#include <limits>
#include <memory>
#include <sqlite3.h>

using namespace quorvel;
using namespace Qt::StringLiterals;
using test::TestProgramDir;

// Lets FieldDefinition, and lists of it, be held in a QVariant and so serve as a QTest data
// column.
Q_DECLARE_METATYPE(quorvel::FieldDefinition)

namespace {

// Every protected file in these tests uses this one pass phrase.
QByteArray passPhrase()
{
    return test::TestPassPhrase;
}

// One field of each type, the text one narrow so that longer texts show what happens.
QList<FieldDefinition> mixedSchema()
{
    // The text field is only 4 wide; the rows that write longer texts show the width does not cut
    // them.
    return {{u"文本"_s, FieldType::Text, 4},
            {u"数值"_s, FieldType::Single, 20},
            {u"日期"_s, FieldType::DateTime, 20}};
}

// No time zone is given, so the result is in local time, the spec the store must read back.
QDateTime localTime(int year, int month, int day, int hour, int minute, int second, int ms = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms));
}

// Appends a record whose fields are all blank: the first one named with no value, the
// others not named at all.
bool appendBlank(RecordDatabases& databases, const QString& alias, const QString& firstField)
{
    // Only the first field is named and its value is a null QVariant, which writes it blank.
    return databases.appendRecord(alias, {firstField}, {QVariant()});
}

// Creates a database file with the schema and `records` blank records, protected when a
// pass phrase is given, and leaves it closed.
QString makeDatabase(const TestProgramDir& dir, const QString& name,
                     const QList<FieldDefinition>& schema, int records = 0,
                     const std::optional<QByteArray>& phrase = std::nullopt)
{
    // Returns the path on success and an empty string on any failure.
    const QString path = dir.filePath(name);
    RecordDatabases databases;
    if (!databases.CreateDatabase(path, schema, phrase))
        return {};
    // No records asked for: the file is left closed right after creation.
    if (records == 0)
        return path;
    if (!databases.OpenDatabase(path, u"new"_s, phrase))
        return {};
    // All appends go into one batch. The file gets every record, or none if a step fails and the
    // batch goes away uncommitted.
    RecordDatabases::Batch batch = databases.startBatch(u"new"_s);
    for (int i = 0; i < records; ++i) {
        if (!appendBlank(databases, u"new"_s, schema.first().name))
            return {};
    }
    return batch.commit() ? path : QString();
}

// The named field of every record as text, in record order; "does not read" when the read
// fails.
QStringList texts(RecordDatabases& databases, const QString& alias, const QString& field)
{
    QStringList read;
    // The callback returns true to go on to the next record.
    if (!databases.readAllRecords(alias, {field}, [&](const RecordDatabases::RecordRow& row) {
            read << row.text(0);
            return true;
        }))
        read << u"does not read"_s;
    return read;
}

// The named field of the first record in the field's type: text as QString (empty when
// blank), a single-precision number as a double holding the float value (0 when blank), a
// date-time as a local QDateTime (invalid when blank).
QVariant firstValue(RecordDatabases& databases, const QString& alias, const QString& field,
                    FieldType type)
{
    QVariant value;
    // A failed read is ignored. The value then stays an invalid QVariant, whose type matches no
    // expected value.
    std::ignore =
        databases.readAllRecords(alias, {field}, [&](const RecordDatabases::RecordRow& row) {
            switch (type) {
            case FieldType::Single:
                // Widened from float so the comparison sees the float-rounded value exactly; 0.35
                // reads as 0.3499999940395355.
                value = static_cast<double>(row.single(0));
                break;
            case FieldType::DateTime:
                // The stored date-time text is turned into a local QDateTime, invalid when the
                // field is blank.
                value = StoredDateTime::localOf(row.utf8(0));
                break;
            case FieldType::Text:
                value = row.text(0);
                break;
            }
            // Returning false stops the read after the first record.
            return false;
        });
    return value;
}

bool opens(const QString& path, const std::optional<QByteArray>& phrase)
{
    RecordDatabases databases;
    // A RecordDatabases of its own, so no alias of the calling test is touched.
    return databases.OpenDatabase(path, u"probe"_s, phrase);
}

QStringList filesIn(const TestProgramDir& dir)
{
    // Files only, hidden ones included, so a journal or any other file left beside the database
    // shows up.
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
}

// Raw access to a plain file, to see what the facility left in it.
using RawDatabase = records::Handle;
using RawStatement = records::Statement;

RawDatabase openRaw(const QString& path)
{
    sqlite3* db = nullptr;
    // sqlite3_open makes the file when it does not exist; no key is set, so only plain files read.
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    return RawDatabase(db);
}

bool executeRaw(sqlite3* db, const char* sql)
{
    // True only on SQLITE_OK; with no callback, any rows the statements return are dropped.
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Each row of the query, its columns' text joined by "|".
QStringList rawRows(sqlite3* db, const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    // A failed prepare comes back as a single row holding SQLite's message, so a failed comparison
    // prints it.
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
        return {u"error: "_s + QString::fromUtf8(sqlite3_errmsg(db))};
    const RawStatement owner(statement);
    QStringList rows;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        QStringList columns;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            // A NULL column has no text and is shown as "NULL", so a blank field is told apart
            // from an empty text.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
            columns << QString::fromUtf8(text ? text : "NULL");
        }
        rows << columns.join(u'|');
    }
    return rows;
}

// Exact comparison: a float-rounded value must not pass for the double it came from.
void verifySameValue(const QVariant& actual, const QVariant& expected)
{
    // Types must match first, so a float or a string does not pass for a double.
    QCOMPARE(actual.typeId(), expected.typeId());
    switch (expected.typeId()) {
    case QMetaType::Double:
        // Exact equality, printed with 17 significant digits on failure so a float-rounding
        // difference shows.
        QVERIFY2(actual.toDouble() == expected.toDouble(),
                 qPrintable(QString::number(actual.toDouble(), 'g', 17) + u" != "_s +
                            QString::number(expected.toDouble(), 'g', 17)));
        break;
    case QMetaType::QDateTime:
        QCOMPARE(actual.toDateTime(), expected.toDateTime());
        // A valid date-time must come back in local time, not just as the same moment.
        if (expected.toDateTime().isValid())
            QCOMPARE(actual.toDateTime().timeSpec(), Qt::LocalTime);
        break;
    default:
        QCOMPARE(actual, expected);
    }
}

void flipByte(QByteArray& bytes, qsizetype offset)
{
    // XOR with a nonzero mask changes the byte, whatever it held.
    bytes[offset] = static_cast<char>(bytes[offset] ^ 0x5a);
}

} // namespace

class TestRecordDatabases : public QObject
{
    Q_OBJECT

private slots:
    void writtenValuesReadBackInTheFieldsType_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("written");
        QTest::addColumn<QVariant>("expected");

        const QString text = u"文本"_s;
        QTest::newRow("text") << text << QVariant(u"01号"_s) << QVariant(u"01号"_s);
        // Ten characters written into a field four wide are kept whole.
        QTest::newRow("text longer than its width is kept whole")
            << text << QVariant(u"一二三四五六七八九十"_s) << QVariant(u"一二三四五六七八九十"_s);
        QTest::newRow("empty text") << text << QVariant(QString()) << QVariant(QString());
        // € and the emoji have no GBK form and must still come back unchanged.
        QTest::newRow("text outside GBK") << text << QVariant(u"€😀"_s) << QVariant(u"€😀"_s);
        QTest::newRow("double into text") << text << QVariant(2.4) << QVariant(u"2.4"_s);
        // 0.1 + 0.2 is 0.30000000000000004 as a double; its text must be "0.3".
        QTest::newRow("double noise into text")
            << text << QVariant(0.1 + 0.2) << QVariant(u"0.3"_s);
        // A whole double gets no decimal point: -35.0 becomes "-35".
        QTest::newRow("whole double into text") << text << QVariant(-35.0) << QVariant(u"-35"_s);
        // The float 0.35F must read as "0.35", not as the digits of its widened double
        // 0.3499999940395355.
        QTest::newRow("float into text") << text << QVariant(0.35F) << QVariant(u"0.35"_s);
        QTest::newRow("integer into text") << text << QVariant(600) << QVariant(u"600"_s);
        // A date-time becomes text in the form yyyy-MM-dd hh:mm:ss.
        QTest::newRow("date-time into text") << text << QVariant(localTime(2024, 3, 5, 14, 7, 9))
                                             << QVariant(u"2024-03-05 14:07:09"_s);
        // An invalid QVariant writes a blank, which reads back as an empty text.
        QTest::newRow("invalid value blanks text") << text << QVariant() << QVariant(QString());

        const QString single = u"数值"_s;
        // 0.35 is stored as the nearest float, whose double value is 0.3499999940395355.
        QTest::newRow("single rounds to float")
            << single << QVariant(0.35) << QVariant(0.3499999940395355);
        QTest::newRow("negative single")
            << single << QVariant(-0.35) << QVariant(-0.3499999940395355);
        // 16777217 is 2^24 + 1, the first integer a float cannot hold, so it rounds to 16777216.
        QTest::newRow("integer beyond float precision")
            << single << QVariant(16777217) << QVariant(16777216.0);
        // Text is parsed first, then rounded to float like any number.
        QTest::newRow("text into single")
            << single << QVariant(u"2.6"_s) << QVariant(static_cast<double>(2.6F));
        // Blanks around a number are ignored.
        QTest::newRow("text with blanks into single")
            << single << QVariant(u" 12.5 "_s) << QVariant(12.5);
        // Text that is no number reads back as 0.
        QTest::newRow("text that is no number") << single << QVariant(u"abc"_s) << QVariant(0.0);
        QTest::newRow("empty text into single") << single << QVariant(QString()) << QVariant(0.0);
        // 1e300 lies beyond the float range and must be stored as the largest float, not as
        // infinity.
        QTest::newRow("beyond float range stays the largest float")
            << single << QVariant(1e300)
            << QVariant(static_cast<double>(std::numeric_limits<float>::max()));
        QTest::newRow("invalid value blanks a single") << single << QVariant() << QVariant(0.0);

        const QString date = u"日期"_s;
        // The 678 milliseconds are dropped and the seconds stay.
        QTest::newRow("date-time keeps whole seconds")
            << date << QVariant(localTime(2024, 3, 5, 14, 7, 9, 678))
            << QVariant(localTime(2024, 3, 5, 14, 7, 9));
        const QDateTime utc(QDate(2024, 7, 1), QTime(23, 30, 5), QTimeZone::utc());
        // 23:30:05 UTC reads back as the same instant expressed in local time.
        QTest::newRow("date-time in UTC reads back as the same local moment")
            << date << QVariant(utc) << QVariant(utc.toLocalTime());
        QTest::newRow("date-time from its text form") << date << QVariant(u"2024-03-05 14:07:09"_s)
                                                      << QVariant(localTime(2024, 3, 5, 14, 7, 9));
        // A date alone becomes midnight, local time.
        QTest::newRow("date only")
            << date << QVariant(QDate(2024, 3, 5)) << QVariant(localTime(2024, 3, 5, 0, 0, 0));
        // Text that does not parse as a date-time leaves the field blank, which reads as an
        // invalid QDateTime.
        QTest::newRow("unreadable date text blanks the field")
            << date << QVariant(u"3月5日"_s) << QVariant(QDateTime());
        QTest::newRow("invalid date-time")
            << date << QVariant(QDateTime()) << QVariant(QDateTime());
    }
    void writtenValuesReadBackInTheFieldsType()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, written);
        QFETCH(QVariant, expected);
        TestProgramDir dir;
        // Each row gets a fresh file with no records.
        const QString path = makeDatabase(dir, u"mixed.edb"_s, mixedSchema());
        QVERIFY(!path.isEmpty());

        RecordDatabases databases;
        QVERIFY(databases.OpenDatabase(path, u"db"_s, std::nullopt));
        // Only the row's field is named; the other fields stay blank.
        QVERIFY(databases.appendRecord(u"db"_s, {field}, {written}));
        // Closed and reopened so that the value is read from the file.
        databases.CloseAllDatabases();

        QVERIFY(databases.OpenDatabase(path, u"db"_s, std::nullopt));
        QCOMPARE(databases.RecordCount(u"db"_s), 1);
        // The field's type from the schema decides how firstValue reads it, falling back to Text
        // if the name is not found.
        FieldType type = FieldType::Text;
        for (const FieldDefinition& definition : mixedSchema()) {
            if (definition.name == field)
                type = definition.type;
        }
        verifySameValue(firstValue(databases, u"db"_s, field, type), expected);
    }

    void whatReachesTheFile()
    {
        TestProgramDir dir;
        // An unprotected ledger, so raw sqlite3 calls can read it below.
        const QString path = makeDatabase(dir, u"zb.edb"_s, LedgerDatabaseSchema());
        {
            RecordDatabases databases;
            QVERIFY(databases.OpenDatabase(path, u"zb"_s, std::nullopt));
            QVERIFY(databases.appendRecord(u"zb"_s, {u"日期"_s, u"机器号"_s, u"金额2"_s},
                                           {localTime(2024, 3, 5, 14, 7, 9), u"05号"_s, 0.35}));
            // A second record with every field blank.
            QVERIFY(appendBlank(databases, u"zb"_s, u"日期"_s));
        }
        // A plain connection with no key: the file must read as ordinary SQLite.
        const RawDatabase db = openRaw(path);
        // The fields table holds each field's position, name, type code and width, in the schema's
        // order.
        QCOMPARE(rawRows(db.get(), "SELECT * FROM fields ORDER BY position"),
                 QStringList({u"1|日期|8|20"_s, u"2|机器号|10|8"_s, u"3|金额2|5|20"_s,
                              u"4|管理员|10|12"_s, u"5|收费方式|10|6"_s, u"6|实际收费|5|20"_s}));
        // A date-time is stored as its text, a text as text, a single as a real and an unnamed
        // field as NULL. The blank record is NULL throughout.
        QCOMPARE(rawRows(db.get(),
                         "SELECT typeof(\"日期\"), \"日期\", typeof(\"机器号\"), "
                         "typeof(\"金额2\"), typeof(\"管理员\") FROM records ORDER BY rowid"),
                 QStringList({u"text|2024-03-05 14:07:09|text|real|null"_s,
                              u"null|NULL|null|null|null"_s}));
        sqlite3_stmt* statement = nullptr;
        QCOMPARE(sqlite3_prepare_v2(db.get(), "SELECT \"金额2\" FROM records ORDER BY rowid", -1,
                                    &statement, nullptr),
                 SQLITE_OK);
        const RawStatement owner(statement);
        QCOMPARE(sqlite3_step(statement), SQLITE_ROW);
        // The real on file must be the float-rounded 0.35, not the double 0.35 that was written.
        QCOMPARE(sqlite3_column_double(statement, 0), static_cast<double>(0.35F));
    }

    void blankRecordsReadEmpty()
    {
        TestProgramDir dir;
        const QString path = makeDatabase(dir, u"mixed.edb"_s, mixedSchema());
        RecordDatabases databases;
        QVERIFY(databases.OpenDatabase(path, u"db"_s, std::nullopt));
        // One record with every field blank.
        QVERIFY(appendBlank(databases, u"db"_s, u"文本"_s));
        verifySameValue(firstValue(databases, u"db"_s, u"文本"_s, FieldType::Text), QString());
        verifySameValue(firstValue(databases, u"db"_s, u"数值"_s, FieldType::Single), 0.0);
        verifySameValue(firstValue(databases, u"db"_s, u"日期"_s, FieldType::DateTime),
                        QDateTime());
        // An empty field list reads every field; the read succeeds only if each column of the
        // record is blank.
        QVERIFY(databases.readAllRecords(u"db"_s, {}, [](const RecordDatabases::RecordRow& row) {
            for (int column = 0; column < row.columnCount(); ++column) {
                if (!row.isBlank(column))
                    return false;
            }
            return true;
        }));
        // A field the schema lacks makes the whole read fail.
        QCOMPARE(texts(databases, u"db"_s, u"无此字段"_s), QStringList{u"does not read"_s});
        // Writes that name such a field are refused; the record count afterwards shows that
        // neither added a record.
        QVERIFY(!databases.appendRecord(u"db"_s, {u"无此字段"_s}, {u"x"_s}));
        QVERIFY(!databases.writeRecords(u"db"_s, {u"无此字段"_s}, {{u"x"_s}}));
        QCOMPARE(databases.RecordCount(u"db"_s), 1);
    }

    void fieldNamesAreQuoted()
    {
        TestProgramDir dir;
        // A quote inside a name, an SQL keyword and a space: each name must be quoted wherever a
        // statement uses it.
        const QList<FieldDefinition> schema{{u"a\"b"_s, FieldType::Text, 20},
                                            {u"select"_s, FieldType::Single, 20},
                                            {u"c d"_s, FieldType::Text, 20}};
        // One blank record, which the first write goes over.
        const QString path = makeDatabase(dir, u"odd.edb"_s, schema, 1);
        QVERIFY(!path.isEmpty());
        RecordDatabases databases;
        QVERIFY(databases.OpenDatabase(path, u"db"_s, std::nullopt));
        const QStringList names{u"a\"b"_s, u"select"_s, u"c d"_s};
        // Written over the record there, and appended.
        QVERIFY(databases.writeRecords(u"db"_s, names,
                                       {{u"x'); DROP TABLE records; --"_s, u"4"_s, u"\"q\""_s}}));
        QVERIFY(databases.appendRecord(u"db"_s, names, {u"--"_s, 5, u"'"_s}));
        QStringList read;
        QVERIFY(
            databases.readAllRecords(u"db"_s, names, [&](const RecordDatabases::RecordRow& row) {
                // The single 4 prints as "4" through QString::number.
                read << row.text(0) + u'|' + QString::number(row.single(1)) + u'|' + row.text(2);
                return true;
            }));
        // Values that look like SQL come back as written, with the quote characters intact.
        QCOMPARE(read, (QStringList{u"x'); DROP TABLE records; --|4|\"q\""_s, u"--|5|'"_s}));
    }

    // Each operation names its database by alias: what an earlier one touched matters to
    // none of them.
    void aliasesKeepTheirDatabases()
    {
        TestProgramDir dir;
        const QString bak = makeDatabase(dir, TimingDatabaseFileName(), TimingDatabaseSchema(), 2);
        const QString zb = makeDatabase(dir, LedgerDatabaseFileName(), LedgerDatabaseSchema());
        const QString machine = u"机器"_s;
        RecordDatabases databases;
        QVERIFY(databases.OpenDatabase(bak, u"bak"_s, std::nullopt));
        // Two records exist, so the two rows write over them in order.
        QVERIFY(databases.writeRecords(u"bak"_s, {machine}, {{u"01号"_s}, {u"02号"_s}}));

        QVERIFY(databases.OpenDatabase(zb, u"zb"_s, std::nullopt));
        QCOMPARE(databases.RecordCount(u"zb"_s), 0);
        QVERIFY(appendBlank(databases, u"zb"_s, u"日期"_s));
        // The work on zb left bak as it was.
        QCOMPARE(databases.RecordCount(u"bak"_s), 2);
        QCOMPARE(texts(databases, u"bak"_s, machine), (QStringList{u"01号"_s, u"02号"_s}));

        // An alias that is not open clears nothing, here or elsewhere.
        QVERIFY(!databases.ClearRecords(u"nope"_s));
        // The failed clear on an unknown alias changed neither open database.
        QCOMPARE(databases.RecordCount(u"bak"_s), 2);
        QCOMPARE(databases.RecordCount(u"zb"_s), 1);

        databases.CloseDatabase(u"bak"_s);
        QVERIFY(!databases.isDatabaseOpen(u"bak"_s));
        // A closed alias counts no records.
        QCOMPARE(databases.RecordCount(u"bak"_s), 0);
        QVERIFY(databases.isDatabaseOpen(u"zb"_s));
        QCOMPARE(databases.RecordCount(u"zb"_s), 1);

        // Opening under a taken alias replaces what was open there.
        QVERIFY(databases.OpenDatabase(bak, u"zb"_s, std::nullopt));
        // bak's file, now under the alias zb, shows its two records.
        QCOMPARE(databases.RecordCount(u"zb"_s), 2);
        QCOMPARE(texts(databases, u"zb"_s, machine), (QStringList{u"01号"_s, u"02号"_s}));
        // A failed open under a taken alias leaves that alias closed; what it held before is not
        // kept.
        QVERIFY(!databases.OpenDatabase(dir.filePath(u"missing.edb"_s), u"zb"_s, std::nullopt));
        QVERIFY(!databases.isDatabaseOpen(u"zb"_s));

        QVERIFY(databases.OpenDatabase(bak, u"bak"_s, std::nullopt));
        QVERIFY(databases.OpenDatabase(zb, u"zb"_s, std::nullopt));
        databases.CloseAllDatabases();
        QVERIFY(!databases.isDatabaseOpen(u"bak"_s));
        QVERIFY(!databases.isDatabaseOpen(u"zb"_s));
    }

    void harmlessWithoutTheDatabase_data()
    {
        // Each number stands for one way the alias comes to have no open database, set up in the
        // test below.
        QTest::addColumn<int>("situation");
        QTest::newRow("nothing ever opened") << 0;
        QTest::newRow("database closed") << 1;
        QTest::newRow("another alias named") << 2;
        QTest::newRow("all databases closed") << 3;
    }
    void harmlessWithoutTheDatabase()
    {
        QFETCH(int, situation);
        TestProgramDir dir;
        const QString bak = makeDatabase(dir, TimingDatabaseFileName(), TimingDatabaseSchema(), 3);
        RecordDatabases databases;
        if (situation != 0)
            QVERIFY(databases.OpenDatabase(bak, u"bak"_s, std::nullopt));
        if (situation == 1)
            databases.CloseDatabase(u"bak"_s);
        if (situation == 3)
            databases.CloseAllDatabases();
        // Row 2 has bak open but names zb, which was never opened.
        const QString alias = situation == 2 ? u"zb"_s : u"bak"_s;

        const QString field = u"机器"_s;
        // Every call finds no database: the count is 0, reads fail, writes are refused and the
        // batch is inert.
        QCOMPARE(databases.RecordCount(alias), 0);
        QCOMPARE(texts(databases, alias, field), QStringList{u"does not read"_s});
        QVERIFY(!databases.writeRecords(alias, {field}, {{u"x"_s}}));
        QVERIFY(!databases.appendRecord(alias, {field}, {u"x"_s}));
        QVERIFY(!databases.ClearRecords(alias));
        RecordDatabases::Batch batch = databases.startBatch(alias);
        QVERIFY(!batch.isActive());
        QVERIFY(!batch.commit());
        // Closing an alias that is not open is allowed.
        databases.CloseDatabase(alias);

        // The file that was open is untouched.
        databases.CloseAllDatabases();
        QVERIFY(databases.OpenDatabase(bak, u"bak"_s, std::nullopt));
        // All three records made by makeDatabase must still be there.
        QCOMPARE(databases.RecordCount(u"bak"_s), 3);
    }

    void createThenOpen()
    {
        TestProgramDir dir;
        const QString path = dir.filePath(TimingDatabaseFileName());
        RecordDatabases databases;
        QVERIFY(databases.CreateDatabase(path, TimingDatabaseSchema()));
        // Creation leaves one file and nothing beside it.
        QCOMPARE(filesIn(dir), QStringList{TimingDatabaseFileName()});
        // Without a pass phrase the file is plain SQLite and starts with SQLite's header text.
        QVERIFY(dir.readFile(TimingDatabaseFileName()).startsWith("SQLite format 3"));
        // Creating a file does not open it under any alias.
        QVERIFY(!databases.isDatabaseOpen(u"bak"_s));

        QVERIFY(databases.OpenDatabase(path, u"bak"_s, std::nullopt));
        QCOMPARE(databases.RecordCount(u"bak"_s), 0);
        QVERIFY(databases.appendRecord(u"bak"_s, {u"机器"_s}, {u"01号"_s}));
        databases.CloseAllDatabases();

        // An existing file is never replaced by a creation.
        const QByteArray before = dir.readFile(TimingDatabaseFileName());
        // Creating over an existing file fails, even with another schema, and must leave its bytes
        // as they were.
        QVERIFY(!databases.CreateDatabase(path, LedgerDatabaseSchema()));
        QCOMPARE(dir.readFile(TimingDatabaseFileName()), before);
        QCOMPARE(filesIn(dir), QStringList{TimingDatabaseFileName()});
    }

    void createRefusesUnusableFieldLists_data()
    {
        QTest::addColumn<QList<FieldDefinition>>("fields");
        // Each list is one that no record table can be built from.
        QTest::newRow("no field") << QList<FieldDefinition>();
        QTest::newRow("empty name") << QList<FieldDefinition>{{QString(), FieldType::Text, 4}};
        QTest::newRow("same name twice") << QList<FieldDefinition>{
            {u"机器"_s, FieldType::Text, 4}, {u"机器"_s, FieldType::Single, 20}};
        QTest::newRow("names differing in letter case")
            << QList<FieldDefinition>{{u"Ab"_s, FieldType::Text, 4}, {u"aB"_s, FieldType::Text, 4}};
        QTest::newRow("unknown type")
            << QList<FieldDefinition>{{u"机器"_s, static_cast<FieldType>(7), 4}};
    }
    void createRefusesUnusableFieldLists()
    {
        QFETCH(QList<FieldDefinition>, fields);
        TestProgramDir dir;
        RecordDatabases databases;
        QVERIFY(!databases.CreateDatabase(dir.filePath(u"x.edb"_s), fields));
        // A refused creation leaves no file behind.
        QCOMPARE(filesIn(dir), QStringList());
    }

    void unusableFilesDoNotOpen_data()
    {
        // Each damage is done to the bytes of the protected file, read whole, and then written
        // back.
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("opensAfterwards");
        QTest::newRow("undamaged") << u"none"_s << true;
        QTest::newRow("missing") << u"missing"_s << false;
        QTest::newRow("empty") << u"empty"_s << false;
        QTest::newRow("text file") << u"text"_s << false;
        QTest::newRow("byte flipped in the salt") << u"flip 3"_s << false;
        QTest::newRow("byte flipped in the first page") << u"flip 200"_s << false;
        QTest::newRow("byte flipped in the middle") << u"flip middle"_s << false;
        QTest::newRow("byte flipped in the last page") << u"flip last"_s << false;
        QTest::newRow("truncated to half") << u"truncate half"_s << false;
        QTest::newRow("end of the last page cut off") << u"truncate 100"_s << false;
        QTest::newRow("last page cut off") << u"truncate page"_s << false;
    }
    void unusableFilesDoNotOpen()
    {
        QFETCH(QString, damage);
        QFETCH(bool, opensAfterwards);
        TestProgramDir dir;
        const QString name = TimingDatabaseFileName();
        // Protected with the pass phrase; opening with that phrase is what each row checks.
        const QString path = makeDatabase(dir, name, TimingDatabaseSchema(), 0, passPhrase());
        {
            // Enough records to spread over several pages.
            RecordDatabases databases;
            QVERIFY(databases.OpenDatabase(path, u"bak"_s, passPhrase()));
            RecordDatabases::Batch batch = databases.startBatch(u"bak"_s);
            // Forty records of 100 characters each spread the data over several pages.
            for (int i = 0; i < 40; ++i)
                QVERIFY(databases.appendRecord(u"bak"_s, {u"备注2"_s}, {QString(100, u'备')}));
            QVERIFY(batch.commit());
        }
        QByteArray bytes = dir.readFile(name);
        // Over 8 KiB, so every fixed offset used below lies inside the file.
        QVERIFY(bytes.size() > 8 * 1024);
        // The named cases come before the prefix cases, so "flip middle" and "truncate half" are
        // never parsed as numbers. "flip middle" changes the byte at half the size plus 100, and
        // "flip last" the byte 600 bytes before the end. "flip N" changes byte N. "truncate page"
        // takes 1024 bytes off the end, and "truncate N" chops N bytes.
        if (damage == u"missing"_s)
            QVERIFY(QFile::remove(path));
        else if (damage == u"empty"_s)
            bytes.clear();
        else if (damage == u"text"_s)
            bytes = "[基本]\r\n机器=20\r\n";
        else if (damage == u"flip middle"_s)
            flipByte(bytes, bytes.size() / 2 + 100);
        else if (damage == u"flip last"_s)
            flipByte(bytes, bytes.size() - 600);
        else if (damage.startsWith(u"flip "_s))
            flipByte(bytes, damage.mid(5).toInt());
        else if (damage == u"truncate half"_s)
            bytes.truncate(bytes.size() / 2);
        else if (damage == u"truncate page"_s)
            bytes.truncate(bytes.size() - 1024);
        else if (damage.startsWith(u"truncate "_s))
            bytes.chop(damage.mid(9).toInt());
        // For "missing" the file is already removed, and writing it back would undo that.
        if (damage != u"missing"_s)
            QVERIFY(dir.writeFile(name, bytes));

        RecordDatabases databases;
        // The open must succeed only for the undamaged file.
        QCOMPARE(databases.OpenDatabase(path, u"bak"_s, passPhrase()), opensAfterwards);
        // A refused open leaves the alias closed.
        QCOMPARE(databases.isDatabaseOpen(u"bak"_s), opensAfterwards);
        // Undamaged, all 40 records are still there.
        if (opensAfterwards)
            QCOMPARE(databases.RecordCount(u"bak"_s), 40);
    }

    // A file larger than a full check at opening covers: still refused when cut short or
    // damaged where opening reads, opened in full otherwise.
    // Every commit syncs the file, its journal and the folder, whatever the write probe at
    // the opening did to find out whether the file takes changes.
    void anOpenedFileSyncsEveryCommit()
    {
        TestProgramDir dir;
        const QString path = makeDatabase(dir, u"zb.edb"_s, LedgerDatabaseSchema());
        RecordDatabases databases;
        QVERIFY(databases.OpenDatabase(path, u"zb"_s, std::nullopt));
        // The opening found the file writable.
        QVERIFY(databases.isDatabaseWritable(u"zb"_s));
        qint64 synchronous = -1;
        // readSql hands the callback the connection and the schema name the alias lives under. The
        // callback returns whether it succeeded.
        QVERIFY(databases.readSql(u"zb"_s, [&](sqlite3* db, const QByteArray& schema, QString&) {
            sqlite3_stmt* raw = nullptr;
            // Asked per schema, since an attached database has its own setting.
            const QByteArray sql = "PRAGMA " + schema + ".synchronous";
            if (sqlite3_prepare_v2(db, sql.constData(), -1, &raw, nullptr) != SQLITE_OK)
                return false;
            const RawStatement statement(raw);
            if (sqlite3_step(raw) != SQLITE_ROW)
                return false;
            synchronous = sqlite3_column_int64(raw, 0);
            return true;
        }));
        QCOMPARE(synchronous, 3); // EXTRA
    }

    void largeFilesOpenWithABoundedCheck_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("opensAfterwards");
        QTest::newRow("undamaged") << u"none"_s << true;
        QTest::newRow("byte flipped in the first page") << u"flip"_s << false;
        QTest::newRow("end of the last page cut off") << u"truncate"_s << false;
    }
    void largeFilesOpenWithABoundedCheck()
    {
        QFETCH(QString, damage);
        QFETCH(bool, opensAfterwards);
        TestProgramDir dir;
        const QString name = LedgerDatabaseFileName();
        const QString path = makeDatabase(dir, name, LedgerDatabaseSchema(), 0, passPhrase());
        // 6000 records of 60 characters each must make the file larger than 256 × 4096 = 1,048,576
        // bytes, as checked below.
        constexpr int Records = 6000;
        {
            RecordDatabases databases;
            QVERIFY(databases.OpenDatabase(path, u"zb"_s, passPhrase()));
            RecordDatabases::Batch batch = databases.startBatch(u"zb"_s);
            for (int i = 0; i < Records; ++i)
                QVERIFY(databases.appendRecord(u"zb"_s, {u"管理员"_s}, {QString(60, u'员')}));
            QVERIFY(batch.commit());
        }
        QByteArray bytes = dir.readFile(name);
        QVERIFY(bytes.size() > 256 * 4096);
        // Byte 200 lies in the first page, which opening reads. Chopping 100 bytes cuts off the
        // end of the last page.
        if (damage == u"flip"_s)
            flipByte(bytes, 200);
        else if (damage == u"truncate"_s)
            bytes.chop(100);
        // The damaged bytes replace the file before it is opened again.
        QVERIFY(dir.writeFile(name, bytes));

        RecordDatabases databases;
        QCOMPARE(databases.OpenDatabase(path, u"zb"_s, passPhrase()), opensAfterwards);
        if (!opensAfterwards)
            return;
        // After the bounded check at opening, every record still reads whole.
        QCOMPARE(databases.RecordCount(u"zb"_s), Records);
        const QStringList names = texts(databases, u"zb"_s, u"管理员"_s);
        QCOMPARE(names.size(), Records);
        QCOMPARE(names.count(QString(60, u'员')), Records);
    }

    // A key derived ahead of opening is the key SQLCipher derives from the pass phrase, is
    // handed out once, and only while the file still has the salt it was derived for.
    void preparedKeysFitFilesMadeWithThePassPhrase()
    {
        TestProgramDir dir;
        const QString timing =
            makeDatabase(dir, TimingDatabaseFileName(), TimingDatabaseSchema(), 3, passPhrase());
        const QString ledger =
            makeDatabase(dir, LedgerDatabaseFileName(), LedgerDatabaseSchema(), 2, passPhrase());
        // The key is derived from the phrase and the salt read from the timing file.
        const QByteArray key =
            PreparedDatabaseKeys::derive(passPhrase(), PreparedDatabaseKeys::saltOf(timing));
        QCOMPARE(key.size(), 2 + 64 + 1);
        QVERIFY(opens(timing, key));
        // The ledger has its own salt, so the timing file's key does not open it.
        QVERIFY(!opens(ledger, key));

        PreparedDatabaseKeys keys;
        keys.prepare(timing, passPhrase());
        // A prepared key is handed out once; the second take finds nothing.
        QCOMPARE(keys.take(timing, passPhrase()), key);
        QVERIFY(keys.take(timing, passPhrase()).isEmpty());
        keys.prepare(timing, passPhrase());
        // Taking with a phrase other than the prepared one gets nothing.
        QVERIFY(keys.take(timing, QByteArrayLiteral("Test-phrase#8")).isEmpty());
        // No file means no salt, so nothing is prepared.
        keys.prepare(dir.filePath(u"missing.edb"_s), passPhrase());
        QVERIFY(keys.take(dir.filePath(u"missing.edb"_s), passPhrase()).isEmpty());

        // Opened with prepared keys, on its own and attached: the same as with the phrase.
        RecordDatabases databases;
        // Keys prepared for both files before either is opened.
        databases.prepareKey(timing, passPhrase());
        databases.prepareKey(ledger, passPhrase());
        // Opened with the phrase as usual, after the keys above were prepared.
        QVERIFY(databases.OpenDatabase(timing, TimingDatabaseAlias(), passPhrase()));
        // The fourth argument attaches the ledger to the connection of the timing alias.
        QVERIFY(databases.OpenDatabase(ledger, LedgerDatabaseAlias(), passPhrase(),
                                       TimingDatabaseAlias()));
        QCOMPARE(databases.RecordCount(LedgerDatabaseAlias()), 2);
        QCOMPARE(databases.RecordCount(TimingDatabaseAlias()), 3);
        databases.CloseAllDatabases();

        // The file replaced after its key was prepared: the pass phrase still opens it.
        databases.prepareKey(timing, passPhrase());
        // Deleted after its key was prepared and then made anew, so the new file has a salt of its
        // own.
        QVERIFY(QFile::remove(timing));
        // makeDatabase returns the same path for the new file.
        QCOMPARE(
            makeDatabase(dir, TimingDatabaseFileName(), TimingDatabaseSchema(), 5, passPhrase()),
            timing);
        QVERIFY(databases.OpenDatabase(timing, TimingDatabaseAlias(), passPhrase()));
        // Five records: the new file opened with the phrase, though the prepared key no longer
        // fits it.
        QCOMPARE(databases.RecordCount(TimingDatabaseAlias()), 5);
        // A key prepared under another pass phrase opens nothing the phrase would not.
        databases.prepareKey(ledger, QByteArrayLiteral("Test-phrase#8"));
        // A key was just prepared under the wrong phrase, and opening with that phrase fails all
        // the same.
        QVERIFY(!databases.OpenDatabase(ledger, LedgerDatabaseAlias(),
                                        QByteArrayLiteral("Test-phrase#8")));
    }

    void foreignLayoutsDoNotOpen_data()
    {
        // Each file is plain SQLite made by these statements, with no fields table or one that
        // does not fit the records table.
        QTest::addColumn<QByteArray>("sql");
        QTest::newRow("another table")
            << QByteArray("CREATE TABLE customers(name TEXT); INSERT INTO customers VALUES('x');");
        QTest::newRow("records without fields")
            << QByteArray("CREATE TABLE records(\"机器\" TEXT);");
        QTest::newRow("columns differ from the fields") << QByteArray(
            "CREATE TABLE fields(position INTEGER PRIMARY KEY, name TEXT, type INTEGER,"
            " max_length INTEGER); INSERT INTO fields VALUES(1, '机器', 10, 4);"
            " CREATE TABLE records(\"状态\" TEXT);");
        // A layout that fits in every way except that its field type is not one the store reads.
        QTest::newRow("unknown field type") << QByteArray(
            "CREATE TABLE fields(position INTEGER PRIMARY KEY, name TEXT, type INTEGER,"
            " max_length INTEGER); INSERT INTO fields VALUES(1, '机器', 3, 4);"
            " CREATE TABLE records(\"机器\" TEXT);");
    }
    void foreignLayoutsDoNotOpen()
    {
        QFETCH(QByteArray, sql);
        TestProgramDir dir;
        const QString path = dir.filePath(u"foreign.edb"_s);
        {
            const RawDatabase db = openRaw(path);
            // The statements create and fill the file; its raw handle ends with the block, before
            // RecordDatabases opens it.
            QVERIFY(executeRaw(db.get(), sql.constData()));
        }
        RecordDatabases databases;
        // A file that is SQLite but not laid out as a record file is refused, and the alias stays
        // closed.
        QVERIFY(!databases.OpenDatabase(path, u"x"_s, std::nullopt));
        QVERIFY(!databases.isDatabaseOpen(u"x"_s));
    }

    void nestedBatches_data()
    {
        QTest::addColumn<bool>("innerCommits");
        QTest::addColumn<bool>("outerCommits");
        QTest::addColumn<QString>("outerValue");
        QTest::addColumn<QString>("innerValue");
        // The inner write survives only when both batches commit.
        QTest::newRow("both commit") << true << true << u"outer"_s << u"inner"_s;
        // An inner rollback undoes only the inner write.
        QTest::newRow("inner rolls back") << false << true << u"outer"_s << u"old"_s;
        // An outer rollback undoes the inner write too, even though the inner batch committed.
        QTest::newRow("outer rolls back") << true << false << u"old"_s << u"old"_s;
        QTest::newRow("neither commits") << false << false << u"old"_s << u"old"_s;
    }
    void nestedBatches()
    {
        QFETCH(bool, innerCommits);
        QFETCH(bool, outerCommits);
        QFETCH(QString, outerValue);
        QFETCH(QString, innerValue);
        TestProgramDir dir;
        const QString path = makeDatabase(dir, TimingDatabaseFileName(), TimingDatabaseSchema(), 1);
        RecordDatabases databases;
        QVERIFY(databases.OpenDatabase(path, u"bak"_s, std::nullopt));
        // Both fields start as "old", so each batch's write can be seen on its own.
        QVERIFY(databases.writeRecords(u"bak"_s, {u"状态"_s, u"时间"_s}, {{u"old"_s, u"old"_s}}));
        {
            RecordDatabases::Batch outer = databases.startBatch(u"bak"_s);
            QVERIFY(outer.isActive());
            QVERIFY(databases.writeRecords(u"bak"_s, {u"状态"_s}, {{u"outer"_s}}));
            {
                RecordDatabases::Batch inner = databases.startBatch(u"bak"_s);
                QVERIFY(inner.isActive());
                QVERIFY(databases.writeRecords(u"bak"_s, {u"时间"_s}, {{u"inner"_s}}));
                // Without a commit, the inner batch is rolled back when it goes out of scope.
                if (innerCommits)
                    QVERIFY(inner.commit());
            }
            if (outerCommits)
                QVERIFY(outer.commit());
        }
        // Reopened so that the values come from the file.
        databases.CloseAllDatabases();
        QVERIFY(databases.OpenDatabase(path, u"bak"_s, std::nullopt));
        QCOMPARE(texts(databases, u"bak"_s, u"状态"_s), QStringList{outerValue});
        QCOMPARE(texts(databases, u"bak"_s, u"时间"_s), QStringList{innerValue});
    }

    // A batch commits only when every write in it succeeded: after a refused write the
    // batch takes no more writes, its commit fails and the file keeps what it held.
    void aRefusedWriteRollsTheWholeBatchBack()
    {
        TestProgramDir dir;
        const QString path = makeDatabase(dir, TimingDatabaseFileName(), TimingDatabaseSchema(), 3);
        {
            const RawDatabase db = openRaw(path);
            // Every record's 状态 is set to "old" outside the store.
            QVERIFY(executeRaw(db.get(), "UPDATE records SET \"状态\"='old'"));
            // A trigger aborts any update that sets 备注2 to "refused", so the refusal comes from
            // the database itself.
            QVERIFY(executeRaw(
                db.get(), "CREATE TRIGGER refuse BEFORE UPDATE OF \"备注2\" ON records "
                          "WHEN NEW.\"备注2\" = 'refused' BEGIN SELECT RAISE(ABORT, 'no'); END"));
        }
        RecordDatabases databases;
        QVERIFY(databases.OpenDatabase(path, u"bak"_s, std::nullopt));
        // Reads through its own plain connection, so it sees only what was committed to the file.
        const auto stored = [&path] {
            const RawDatabase db = openRaw(path);
            return rawRows(db.get(), "SELECT \"状态\", \"时间\" FROM records ORDER BY rowid");
        };
        {
            RecordDatabases::Batch batch = databases.startBatch(u"bak"_s);
            // This write succeeds, and it is undone along with the rest.
            QVERIFY(databases.writeRecords(u"bak"_s, {u"状态"_s}, {{u"new"_s}}));
            QVERIFY(!databases.writeRecords(u"bak"_s, {u"备注2"_s}, {{u"refused"_s}}));
            // Writes that are valid in themselves are refused too, once the batch has failed.
            QVERIFY(!databases.writeRecords(u"bak"_s, {u"状态"_s}, {{u"new"_s}, {u"new"_s}}));
            QVERIFY(!databases.appendRecord(u"bak"_s, {u"状态"_s}, {u"new"_s}));
            QVERIFY(!databases.ClearRecords(u"bak"_s));
            QVERIFY(!batch.commit());
        }
        // 时间 was never set, so it reads as NULL.
        QCOMPARE(stored(), (QStringList{u"old|NULL"_s, u"old|NULL"_s, u"old|NULL"_s}));
        // The next batch starts afresh.
        {
            RecordDatabases::Batch batch = databases.startBatch(u"bak"_s);
            // A fresh batch on the same alias writes and commits normally.
            QVERIFY(databases.writeRecords(u"bak"_s, {u"时间"_s}, {{u"1"_s}, {u"2"_s}, {u"3"_s}}));
            QVERIFY(batch.commit());
        }
        databases.CloseAllDatabases();
        QCOMPARE(stored(), (QStringList{u"old|1"_s, u"old|2"_s, u"old|3"_s}));
    }

    // On a full disk SQLite rolls the transaction back by itself. No write of the batch may
    // then run on its own, and the batch does not commit: the file keeps what it held.
    // (Compared record by record: a page SQLCipher writes again gets a fresh random start,
    // so its bytes differ even when its content does not.)
    void aFullDiskLeavesTheFileAsItWas_data()
    {
        // Bytes left free on the filled disk.
        QTest::addColumn<qint64>("leaveFree");
        QTest::newRow("no room") << qint64(0);
        QTest::newRow("one page of room") << qint64(4096);
        QTest::newRow("a few pages of room") << qint64(4 * 4096);
    }
    void aFullDiskLeavesTheFileAsItWas()
    {
        QFETCH(qint64, leaveFree);
        TestProgramDir dir;
        // Where FullDisk cannot mount at the directory, the test is skipped with its reason.
        test::FullDisk disk(dir.path());
        if (!disk.mounted())
            QSKIP(qPrintable(disk.whyNotMounted()));
        const QString path =
            makeDatabase(dir, TimingDatabaseFileName(), TimingDatabaseSchema(), 99, passPhrase());
        QVERIFY(!path.isEmpty());
        // Reads every field of every record through a separate RecordDatabases, with NULL for
        // blanks, so that content is compared rather than bytes.
        const auto stored = [&] {
            RecordDatabases reader;
            QStringList records;
            if (!reader.OpenDatabase(path, u"check"_s, passPhrase()) ||
                !reader.readAllRecords(u"check"_s, {}, [&](const RecordDatabases::RecordRow& row) {
                    QStringList fields;
                    for (int i = 0; i < row.columnCount(); ++i)
                        fields << (row.isBlank(i) ? u"NULL"_s : row.text(i));
                    records << fields.join(u'|');
                    return true;
                }))
                records << u"does not read"_s;
            return records;
        };
        const QStringList before = stored();
        QCOMPARE(before.size(), 99);

        RecordDatabases databases;
        QVERIFY(databases.OpenDatabase(path, u"bak"_s, passPhrase()));
        // The disk is filled only after the file was made and read once.
        QVERIFY(disk.fill(leaveFree));
        {
            RecordDatabases::Batch batch = databases.startBatch(u"bak"_s);
            // Long texts in every record: the change needs more room than is left, found
            // out at a write or at the commit.
            const QList<QStringList> full(99, QStringList{QString(120, u'满')});
            // With a little room the write may succeed and leave the failure to the commit. Only
            // when the write itself fails are the further writes checked.
            if (!databases.writeRecords(u"bak"_s, {u"备注2"_s}, full)) {
                // Whatever the caller does next stays inside the failed batch.
                QVERIFY(!databases.writeRecords(u"bak"_s, {u"状态"_s}, {{u"计时"_s}}));
                // The append is refused as well; the failed batch stays failed.
                QVERIFY(!databases.appendRecord(u"bak"_s, {u"状态"_s}, {u"计时"_s}));
            }
            // Either way, the batch does not commit.
            QVERIFY(!batch.commit());
        }
        databases.CloseAllDatabases();
        // Room is given back before the file is read again.
        disk.empty();
        QCOMPARE(stored(), before);
        // No journal is left behind either.
        QVERIFY(!QFile::exists(path + u"-journal"_s));
    }

    // Whole records: written over the records in order, the missing ones appended, each
    // text read back exactly as written, a text into a number field read as a number.
    void wholeRecordsAreWrittenInOrder()
    {
        TestProgramDir dir;
        // One record to start with: the first row writes over it and the other two are appended.
        const QString path = makeDatabase(dir, u"mixed.edb"_s, mixedSchema(), 1);
        RecordDatabases databases;
        QVERIFY(databases.OpenDatabase(path, u"m"_s, std::nullopt));
        // The first record's text is empty, so it reads back as an empty string.
        const QList<QStringList> records{{QString(), u"2.5"_s},
                                         {u"01号 é"_s, u"abc"_s},
                                         {u"😀 and a long text past the field's width"_s, u"-3"_s}};
        QVERIFY(databases.writeRecords(u"m"_s, {u"文本"_s, u"数值"_s}, records));
        QCOMPARE(databases.RecordCount(u"m"_s), 3);
        QStringList read;
        QVERIFY(databases.readAllRecords(
            u"m"_s, {u"文本"_s, u"数值"_s}, [&](const RecordDatabases::RecordRow& row) {
                read << row.text(0) + u'|' + QString::number(row.single(1));
                return true;
            }));
        // "abc" in the number field reads 0, while "2.5" and "-3" read as their numbers; the long
        // text comes back whole.
        QCOMPARE(read, (QStringList{u"|2.5"_s, u"01号 é|0"_s,
                                    u"😀 and a long text past the field's width|-3"_s}));
        // An unknown field name is refused.
        QVERIFY(!databases.writeRecords(u"m"_s, {u"没有"_s}, {{u"x"_s}}));
        // A row with more values than fields named is refused.
        QVERIFY(!databases.writeRecords(u"m"_s, {u"文本"_s}, {{u"x"_s, u"y"_s}}));
    }

    void aRolledBackBatchRestoresTheRecords()
    {
        TestProgramDir dir;
        const QString path = makeDatabase(dir, TimingDatabaseFileName(), TimingDatabaseSchema());
        RecordDatabases databases;
        QVERIFY(databases.OpenDatabase(path, u"bak"_s, std::nullopt));
        // Each append outside a batch commits on its own.
        for (const QString& text : {u"01号"_s, u"02号"_s})
            QVERIFY(databases.appendRecord(u"bak"_s, {u"机器"_s}, {text}));
        {
            RecordDatabases::Batch batch = databases.startBatch(u"bak"_s);
            // Inside the batch, the five new records replace the two, as the count inside the
            // batch shows.
            QVERIFY(databases.ClearRecords(u"bak"_s));
            for (int i = 0; i < 5; ++i)
                QVERIFY(appendBlank(databases, u"bak"_s, u"机器"_s));
            QCOMPARE(databases.RecordCount(u"bak"_s), 5);
        }
        // The batch went out of scope uncommitted, so the two records are back.
        QCOMPARE(databases.RecordCount(u"bak"_s), 2);
        QCOMPARE(texts(databases, u"bak"_s, u"机器"_s), (QStringList{u"01号"_s, u"02号"_s}));
        // Written after the rollback, outside any batch.
        QVERIFY(databases.writeRecords(u"bak"_s, {u"状态"_s}, {{QString()}, {u"计时"_s}}));
        databases.CloseAllDatabases();
        QVERIFY(databases.OpenDatabase(path, u"bak"_s, std::nullopt));
        QCOMPARE(databases.RecordCount(u"bak"_s), 2);
        // The empty text reads back as an empty string.
        QCOMPARE(texts(databases, u"bak"_s, u"状态"_s), (QStringList{QString(), u"计时"_s}));
    }

    void batchesMoveAndOutliveTheirDatabase()
    {
        TestProgramDir dir;
        const QString path = makeDatabase(dir, TimingDatabaseFileName(), TimingDatabaseSchema(), 1);
        RecordDatabases databases;
        QVERIFY(databases.OpenDatabase(path, u"bak"_s, std::nullopt));

        // A default-constructed batch, to be moved into.
        RecordDatabases::Batch moved;
        {
            RecordDatabases::Batch batch = databases.startBatch(u"bak"_s);
            QVERIFY(databases.writeRecords(u"bak"_s, {u"机器"_s}, {{u"01号"_s}}));
            // Moving carries the open batch and its write out of the scope where it began.
            moved = std::move(batch);
            QVERIFY(!batch.isActive()); // a moved-from batch is inert
        }
        QVERIFY(moved.isActive());
        // The moved batch commits once; a second commit fails because nothing is left open.
        QVERIFY(moved.commit());
        QVERIFY(!moved.commit());

        RecordDatabases::Batch orphan = databases.startBatch(u"bak"_s);
        QVERIFY(databases.writeRecords(u"bak"_s, {u"机器"_s}, {{u"lost"_s}}));
        // Closing the database under an open batch ends that batch.
        databases.CloseDatabase(u"bak"_s);
        QVERIFY(!orphan.isActive());
        QVERIFY(!orphan.commit());
        QVERIFY(databases.OpenDatabase(path, u"bak"_s, std::nullopt));
        // Only the moved batch's write is kept; "lost" was never committed.
        QCOMPARE(texts(databases, u"bak"_s, u"机器"_s), QStringList{u"01号"_s});
    }

    void commandLineClientReadsTheFile_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QStringList>("expectedLines");
        // One text value per schema field, in order. The expected lines are the header and the
        // record from records, then the header and rows of the fields table.
        QTest::newRow("timing") << TimingDatabaseFileName()
                                << QStringList{u"01号"_s, u"计时"_s,     u"12:30"_s,
                                               u"1:05"_s, u"2.4"_s,      QString(),
                                               QString(), u"20240305"_s, u"靠窗"_s}
                                << QStringList{u"机器|状态|时间|用时|金额|定时|押金|备注|备注2"_s,
                                               u"01号|计时|12:30|1:05|2.4|||20240305|靠窗"_s,
                                               u"position|name|type|max_length"_s,
                                               u"1|机器|10|4"_s,
                                               u"2|状态|10|4"_s,
                                               u"3|时间|10|6"_s,
                                               u"4|用时|10|6"_s,
                                               u"5|金额|10|6"_s,
                                               u"6|定时|10|6"_s,
                                               u"7|押金|10|6"_s,
                                               u"8|备注|10|10"_s,
                                               u"9|备注2|10|128"_s};
        // The value "3" for 实际收费 goes into a single, which the client prints as 3.0.
        QTest::newRow("ledger") << LedgerDatabaseFileName()
                                << QStringList{u"2024-03-05 14:07:09"_s, u"05号"_s, u"2.5"_s,
                                               u"超级管理员"_s,          u"计时"_s, u"3"_s}
                                << QStringList{
                                       u"日期|机器号|金额2|管理员|收费方式|实际收费"_s,
                                       u"2024-03-05 14:07:09|05号|2.5|超级管理员|计时|3.0"_s,
                                       u"1|日期|8|20"_s,
                                       u"2|机器号|10|8"_s,
                                       u"3|金额2|5|20"_s,
                                       u"4|管理员|10|12"_s,
                                       u"5|收费方式|10|6"_s,
                                       u"6|实际收费|5|20"_s};
    }
    void commandLineClientReadsTheFile()
    {
        QFETCH(QString, fileName);
        QFETCH(QStringList, values);
        QFETCH(QStringList, expectedLines);
        // Looks for sqlcipher on the search path; without it, the test is skipped.
        const QString client = QStandardPaths::findExecutable(u"sqlcipher"_s);
        if (client.isEmpty())
            QSKIP("the sqlcipher command-line client is not installed");

        TestProgramDir dir;
        const QList<FieldDefinition>& schema =
            fileName == TimingDatabaseFileName() ? TimingDatabaseSchema() : LedgerDatabaseSchema();
        const QString path = makeDatabase(dir, fileName, schema, 0, passPhrase());
        {
            RecordDatabases databases;
            QVERIFY(databases.OpenDatabase(path, u"db"_s, passPhrase()));
            QStringList names;
            QVariantList texts;
            // Values are paired with fields by index, all in one record.
            for (int i = 0; i < schema.size(); ++i) {
                names << schema[i].name;
                texts << values[i];
            }
            QVERIFY(databases.appendRecord(u"db"_s, names, texts));
        }

        QProcess process;
        process.start(client, {path});
        QVERIFY(process.waitForStarted());
        // The client gets the key, column headers and one query per table on its standard input.
        process.write("PRAGMA key='" + passPhrase() +
                      "';\n.headers on\nSELECT * FROM records;\nSELECT * FROM fields;\n");
        // Closing the input lets the client end after the last statement.
        process.closeWriteChannel();
        QVERIFY(process.waitForFinished(test::PatienceMs));
        const QString output = QString::fromUtf8(process.readAllStandardOutput());
        const QStringList lines = output.split(u'\n');
        // Each expected line must appear somewhere in the output; their order is not checked.
        for (const QString& expected : expectedLines)
            QVERIFY2(lines.contains(expected),
                     qPrintable(expected + u"\nnot in:\n"_s + output +
                                QString::fromUtf8(process.readAllStandardError())));
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestRecordDatabases)
#include "tst_recorddatabases.moc"
