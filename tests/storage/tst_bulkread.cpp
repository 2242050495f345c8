#include "TestKeyLimits.h"
#include "TestProgramDir.h"
#include "storage/DatabaseSchemas.h"
#include "storage/RecordDatabases.h"
#include "storage/StoredDateTime.h"

#include <QTest>
#include <memory>

using namespace quorvel;
using namespace Qt::StringLiterals;
using test::TestProgramDir;

namespace {

const QByteArray& PassPhrase = test::TestPassPhrase;

// One field of each type, and a Latin name to show that names are told apart by case.
QList<FieldDefinition> mixedSchema()
{
    return {{u"文本"_s, FieldType::Text, 4},
            {u"数值"_s, FieldType::Single, 20},
            {u"日期"_s, FieldType::DateTime, 20},
            {u"Note"_s, FieldType::Text, 20}};
}

// A record as the read hands it over: each column as text, "<blank>" for a blank field,
// numbers as the single-precision value, date-times as parsed (or "<none>").
QStringList describe(const RecordDatabases::RecordRow& row, const QStringList& kinds)
{
    QStringList cells;
    for (int column = 0; column < row.columnCount(); ++column) {
        if (row.isBlank(column)) {
            cells.append(u"<blank>"_s);
        } else if (kinds[column] == u"number") {
            cells.append(QString::number(static_cast<double>(row.single(column)), 'g', 9));
        } else if (kinds[column] == u"date") {
            const auto date = row.dateTime(column);
            cells.append(date ? date->text() : u"<none>: "_s + row.text(column));
        } else {
            cells.append(row.text(column));
        }
    }
    return cells;
}

} // namespace

class TestBulkRead : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestProgramDir> dir;
    std::unique_ptr<RecordDatabases> databases;

    // Three records: one filled in, one blank, one with a date that is not in the stored form.
    void makeRecords()
    {
        const QString path = dir->filePath(u"mixed.edb"_s);
        QVERIFY(databases->CreateDatabase(path, mixedSchema(), PassPhrase));
        QVERIFY(databases->OpenDatabase(path, u"mixed"_s, PassPhrase));
        RecordDatabases::Batch batch = databases->startBatch(u"mixed"_s);
        QVERIFY(databases->appendRecord(
            u"mixed"_s, {u"文本"_s, u"数值"_s, u"日期"_s, u"Note"_s},
            {u"01号"_s, 1.1, QDateTime(QDate(2004, 3, 7), QTime(23, 59, 58)), u"a note"_s}));
        QVERIFY(databases->appendRecord(u"mixed"_s, {u"文本"_s}, {QVariant()}));
        QVERIFY(databases->appendRecord(u"mixed"_s, {u"文本"_s, u"数值"_s}, {u"03号"_s, -2.5}));
        QVERIFY(batch.commit());
    }

private slots:
    void init()
    {
        dir = std::make_unique<TestProgramDir>();
        QVERIFY(dir->isValid());
        databases = std::make_unique<RecordDatabases>();
    }

    void cleanup() { databases.reset(); }

    // Every record in order, with the fields asked for in the order asked, or all of them.
    void handsOverEveryRecordInOrder_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QStringList>("kinds");
        QTest::addColumn<QList<QStringList>>("records");
        QTest::newRow("all fields")
            << QStringList{} << QStringList{u"text"_s, u"number"_s, u"date"_s, u"text"_s}
            << QList<QStringList>{
                   {u"01号"_s, u"1.10000002"_s, u"2004-03-07 23:59:58"_s, u"a note"_s},
                   {u"<blank>"_s, u"<blank>"_s, u"<blank>"_s, u"<blank>"_s},
                   {u"03号"_s, u"-2.5"_s, u"<blank>"_s, u"<blank>"_s}};
        QTest::newRow("some, in another order")
            << QStringList{u"日期"_s, u"文本"_s} << QStringList{u"date"_s, u"text"_s}
            << QList<QStringList>{{u"2004-03-07 23:59:58"_s, u"01号"_s},
                                  {u"<blank>"_s, u"<blank>"_s},
                                  {u"<blank>"_s, u"03号"_s}};
    }
    void handsOverEveryRecordInOrder()
    {
        QFETCH(QStringList, fields);
        QFETCH(QStringList, kinds);
        QFETCH(QList<QStringList>, records);
        makeRecords();
        QList<QStringList> read;
        QVERIFY(databases->readAllRecords(u"mixed"_s, fields,
                                          [&](const RecordDatabases::RecordRow& row) {
                                              read.append(describe(row, kinds));
                                              return true;
                                          }));
        QCOMPARE(read, records);
    }

    void stopsWhenTold()
    {
        makeRecords();
        int handed = 0;
        QVERIFY(databases->readAllRecords(u"mixed"_s, {u"文本"_s},
                                          [&](const RecordDatabases::RecordRow&) {
                                              ++handed;
                                              return false;
                                          }));
        QCOMPARE(handed, 1);
    }

    // Nothing is handed over for a field that is not there, a name in other letters' case
    // included, nor from an alias under which no database is open.
    void refusesWhatItCannotRead_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("alias");
        QTest::newRow("unknown field") << QStringList{u"文本"_s, u"金额"_s} << u"mixed"_s;
        QTest::newRow("other letter case") << QStringList{u"note"_s} << u"mixed"_s;
        QTest::newRow("no database under the alias") << QStringList{} << u"other"_s;
    }
    void refusesWhatItCannotRead()
    {
        QFETCH(QStringList, fields);
        QFETCH(QString, alias);
        makeRecords();
        int handed = 0;
        QVERIFY(!databases->readAllRecords(alias, fields, [&](const RecordDatabases::RecordRow&) {
            ++handed;
            return true;
        }));
        QCOMPARE(handed, 0);
        QVERIFY(!databases->lastError().isEmpty());
    }

    // A ledger that commits with the timing database is read from its own file.
    void readsADatabaseThatCommitsWithAnother()
    {
        const QString timing = dir->filePath(TimingDatabaseFileName());
        const QString ledger = dir->filePath(LedgerDatabaseFileName());
        QVERIFY(databases->CreateDatabase(timing, TimingDatabaseSchema(), PassPhrase));
        QVERIFY(databases->CreateDatabase(ledger, LedgerDatabaseSchema(), PassPhrase));
        QVERIFY(databases->OpenDatabase(timing, TimingDatabaseAlias(), PassPhrase));
        QVERIFY(databases->appendRecord(TimingDatabaseAlias(), {u"机器"_s}, {u"01号"_s}));
        QVERIFY(databases->OpenDatabase(ledger, LedgerDatabaseAlias(), PassPhrase,
                                        TimingDatabaseAlias()));
        QVERIFY(databases->appendRecord(LedgerDatabaseAlias(), {u"机器号"_s}, {u"07号"_s}));
        QStringList machines;
        QVERIFY(databases->readAllRecords(LedgerDatabaseAlias(), {u"机器号"_s},
                                          [&](const RecordDatabases::RecordRow& row) {
                                              machines.append(row.text(0));
                                              return true;
                                          }));
        QCOMPARE(machines, QStringList{u"07号"_s});
    }

    // The stored form only, naming a real date and time; the text made from it reads back.
    void storedDateTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("reads");
        QTest::newRow("midnight") << u"2004-03-07 00:00:00"_s << true;
        QTest::newRow("last second") << u"1999-12-31 23:59:59"_s << true;
        QTest::newRow("leap day") << u"2004-02-29 12:30:00"_s << true;
        QTest::newRow("no such day") << u"2003-02-29 12:30:00"_s << false;
        QTest::newRow("hour 24") << u"2004-03-07 24:00:00"_s << false;
        QTest::newRow("year 0") << u"0000-03-07 10:00:00"_s << false;
        QTest::newRow("one-digit parts") << u"2004-3-7 9:05:00"_s << false;
        QTest::newRow("ISO form") << u"2004-03-07T09:05:00"_s << false;
        QTest::newRow("blank around") << u" 2004-03-07 09:05:00"_s << false;
        QTest::newRow("seconds missing") << u"2004-03-07 09:05"_s << false;
        QTest::newRow("wide digits") << u"２００４-03-07 09:05:00"_s << false;
        QTest::newRow("words") << u"昨天下午"_s << false;
        QTest::newRow("empty") << QString() << false;
    }
    void storedDateTimes()
    {
        QFETCH(QString, text);
        QFETCH(bool, reads);
        const auto parsed = StoredDateTime::parse(text.toUtf8());
        QCOMPARE(parsed.has_value(), reads);
        if (parsed) {
            QCOMPARE(parsed->text(), text);
            QCOMPARE(QDateTime(parsed->date, parsed->time).toString(u"yyyy-MM-dd HH:mm:ss"), text);
            QCOMPARE(StoredDateTime::textOf(QDateTime(parsed->date, parsed->time)), text);
        }
        // A date-time that is none is stored as nothing.
        QCOMPARE(StoredDateTime::textOf(QDateTime()), QString());
    }

    // Every text, stored form or not, reads as the local date-time Qt's parser makes of it.
    void localDateTimes_data() { storedDateTimes_data(); }
    void localDateTimes()
    {
        QFETCH(QString, text);
        const QDateTime read = StoredDateTime::localOf(text.toUtf8());
        const QDateTime parsed = QDateTime::fromString(text, u"yyyy-MM-dd HH:mm:ss"_s);
        QCOMPARE(read.isValid(), parsed.isValid());
        QCOMPARE(read, parsed);
        QCOMPARE(read.timeSpec(), parsed.timeSpec());
    }
};

QTEST_GUILESS_MAIN(TestBulkRead)
#include "tst_bulkread.moc"
