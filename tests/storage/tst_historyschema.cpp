// The history's file carries the version of its tables: a file of every earlier version is
// brought to the current one whole as it opens, losing nothing; a later program's file is
// left as it is, unused; and an upgrade that fails leaves the file as it was.
#include "FullDisk.h"
#include "RawSql.h"
#include "TestKeyLimits.h"
#include "TestProgramDir.h"
#include "WithoutWriteAccess.h"
#include "storage/DatabaseSchemas.h"
#include "storage/HistorySchema.h"
#include "storage/RecordDatabases.h"
#include "storage/RecordStores.h"

#include <QFile>
#include <QTest>
#include <map>
#include <memory>
#include <sqlite3.h>

using namespace quorvel;
using namespace Qt::StringLiterals;
using quorvel::test::QuickDatabaseKeyIterations;
using quorvel::test::TestPassPhrase;
using Reason = HistoryRefusal::Reason;

namespace {

// The tables and indexes each version's program made a new history file with, beside the
// fields and records every record file has, as that program wrote them.
QList<QByteArray> tablesOfVersion(int version)
{
    // 1, the history store: the shifts, the log, and the indexes the reports read.
    QList<QByteArray> tables{
        "CREATE TABLE shifts(number INTEGER PRIMARY KEY, start TEXT, end TEXT, operator TEXT, "
        "records INTEGER, total TEXT, actual TEXT, last_entry INTEGER, last_hash BLOB)",
        "CREATE TABLE log(number INTEGER PRIMARY KEY, time TEXT, operator TEXT, action TEXT, "
        "machine TEXT, details TEXT, previous BLOB, hash BLOB)",
        "CREATE INDEX records_by_date ON records(\"日期\", \"金额万分数\", \"实收万分数\", "
        "\"金额2\", \"实际收费\")",
        "CREATE INDEX log_by_time ON log(time)",
        "CREATE INDEX shifts_by_end ON shifts(end)",
    };
    // 2, a head office for a chain: the outbox of facts to send it.
    if (version == 2)
        tables << "CREATE TABLE IF NOT EXISTS outbox(sequence INTEGER PRIMARY KEY AUTOINCREMENT, "
                  "kind INTEGER NOT NULL, id TEXT NOT NULL, time TEXT, since TEXT, number "
                  "INTEGER, count INTEGER, machine TEXT, operator TEXT, amount TEXT, actual TEXT, "
                  "label TEXT, details TEXT, hash TEXT)";
    // 3, an entry's fact carries the hash of the entry before it.
    if (version >= 3)
        tables << "CREATE TABLE IF NOT EXISTS outbox(sequence INTEGER PRIMARY KEY AUTOINCREMENT, "
                  "kind INTEGER NOT NULL, id TEXT NOT NULL, time TEXT, since TEXT, number "
                  "INTEGER, count INTEGER, machine TEXT, operator TEXT, amount TEXT, actual TEXT, "
                  "label TEXT, details TEXT, hash TEXT, previous TEXT)";
    // 4, every booked record reaches the head office: which records have their fact.
    if (version >= 4)
        tables << "CREATE TABLE record_facts(id TEXT PRIMARY KEY) WITHOUT ROWID";
    // 5, a refused fact holds up nothing: the refused facts with the server's reason.
    if (version >= 5)
        tables << "CREATE TABLE IF NOT EXISTS refused(sequence INTEGER PRIMARY KEY, "
                  "kind INTEGER NOT NULL, id TEXT NOT NULL, time TEXT, since TEXT, number "
                  "INTEGER, count INTEGER, machine TEXT, operator TEXT, amount TEXT, actual TEXT, "
                  "label TEXT, details TEXT, hash TEXT, previous TEXT, reason TEXT NOT NULL)";
    return tables;
}

QDateTime at(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), u"yyyy-MM-dd HH:mm:ss");
}

LedgerRecord record(const char* date, const char* machine, double amount, double charged)
{
    return {at(date),
            u"张三"_s,
            QString::fromUtf8(machine),
            StoredMoney::of(amount),
            StoredMoney::of(charged),
            u"按实收"_s};
}

AuditEntry entry(const char* time, const char* action, const char* machine, const char* details)
{
    return {at(time), u"张三"_s, QString::fromUtf8(action), QString::fromUtf8(machine),
            QString::fromUtf8(details)};
}

StoredMachine machine(const char* label, const char* state)
{
    return {QString::fromUtf8(label), QString::fromUtf8(state), {}, {}, {}, {}, {}, {}, {}};
}

// A record file read with raw SQL, past the stores; opening it changes nothing in it.
class RawFile
{
public:
    explicit RawFile(const QString& path)
    {
        opened_ = databases_.OpenDatabase(path, u"raw"_s, TestPassPhrase);
    }

    [[nodiscard]] bool isOpen() const { return opened_; }

    // Every row the query gives, its values joined by '|', a blob in hexadecimal; a single
    // row saying so when the file does not read.
    [[nodiscard]] QStringList rows(const QByteArray& sql) const
    {
        QStringList rows;
        const bool read = databases_.readSql(u"raw"_s, [&](sqlite3* db, const QByteArray&,
                                                           QString& error) {
            sqlite3_stmt* raw = nullptr;
            if (sqlite3_prepare_v2(db, sql.constData(), -1, &raw, nullptr) != SQLITE_OK) {
                error = QString::fromUtf8(sqlite3_errmsg(db));
                return false;
            }
            const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw,
                                                                                  sqlite3_finalize);
            int rc;
            while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
                QStringList values;
                for (int column = 0; column < sqlite3_column_count(raw); ++column) {
                    switch (sqlite3_column_type(raw, column)) {
                    case SQLITE_NULL:
                        values << u"NULL"_s;
                        break;
                    case SQLITE_BLOB:
                        values << QString::fromLatin1(
                            QByteArray(static_cast<const char*>(sqlite3_column_blob(raw, column)),
                                       sqlite3_column_bytes(raw, column))
                                .toHex());
                        break;
                    default:
                        values << QString::fromUtf8(
                            reinterpret_cast<const char*>(sqlite3_column_text(raw, column)));
                    }
                }
                rows << values.join(u'|');
            }
            return rc == SQLITE_DONE;
        });
        return read ? rows : QStringList{u"does not read: "_s + QString::fromUtf8(sql)};
    }

    // The rows of a table under the columns given, in the order of their rowids (of their key
    // for a table without).
    [[nodiscard]] QStringList tableRows(const QString& table, const QStringList& columns) const
    {
        const bool rowid = hasRowid(table);
        QByteArray list;
        for (const QString& column : columns)
            list += (list.isEmpty() ? "" : ", ") + ('"' + column.toUtf8() + '"');
        return rows("SELECT " + (rowid ? "rowid, " : QByteArray()) + list + " FROM \"" +
                    table.toUtf8() + "\" ORDER BY " + (rowid ? "rowid" : "1"));
    }

    [[nodiscard]] bool hasRowid(const QString& table) const
    {
        return rows("SELECT sql LIKE '%WITHOUT ROWID' FROM sqlite_master WHERE name = '" +
                    table.toUtf8() + '\'') == QStringList{u"0"_s};
    }

    [[nodiscard]] QStringList columnsOf(const QString& table) const
    {
        QStringList names;
        for (const QString& row : rows("PRAGMA table_info(\"" + table.toUtf8() + "\")"))
            names << row.section(u'|', 1, 1);
        return names;
    }

private:
    RecordDatabases databases_{QuickDatabaseKeyIterations};
    bool opened_ = false;
};

// What a history file holds: the definitions of its tables and indexes, its version, and
// every row of every table under the columns it has.
struct Contents
{
    QStringList schema; // type, name, table and SQL of each table and index
    QString version;
    std::map<QString, QStringList> columns;
    std::map<QString, QStringList> rows;

    friend bool operator==(const Contents&, const Contents&) = default;
};

Contents contentsOf(const QString& path)
{
    const RawFile file(path);
    Contents contents;
    if (!file.isOpen()) {
        contents.version = u"does not open"_s;
        return contents;
    }
    contents.schema =
        file.rows("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name");
    contents.version = file.rows("PRAGMA user_version").value(0);
    for (const QString& table :
         file.rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
        contents.columns[table] = file.columnsOf(table);
        contents.rows[table] = file.tableRows(table, contents.columns[table]);
    }
    return contents;
}

// The tables and indexes of a history file as the program sees them: each table's columns
// with their types, constraints and keys, whether it has rowids, and each index's columns.
// The text of their statements may differ between two files of the same shape.
QStringList shapeOf(const QString& path)
{
    const RawFile file(path);
    QStringList shape;
    for (const QString& object :
         file.rows("SELECT type, name, tbl_name FROM sqlite_master ORDER BY name")) {
        const QStringList parts = object.split(u'|');
        const QByteArray name = '"' + parts.value(1).toUtf8() + '"';
        if (parts.value(0) == u"table") {
            shape << object + (file.hasRowid(parts.value(1)) ? u"|rowid"_s : u"|no rowid"_s);
            shape << file.rows("PRAGMA table_info(" + name + ')');
        } else {
            shape << object << file.rows("PRAGMA index_info(" + name + ')');
        }
    }
    return shape;
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestHistorySchema : public QObject
{
    Q_OBJECT

    // A café that today's program made, as the one kept in tests/data (see below): a
    // collection, a record booked after it, entries, facts waiting for the head office and
    // one it refused.
    std::unique_ptr<test::TestProgramDir> cafe;
    Contents today; // what its history holds

    [[nodiscard]] static QString historyIn(const test::TestProgramDir& dir)
    {
        return dir.filePath(History::fileName());
    }

    // The café's timing and ledger files in `dir`, and a history file of `version` beside
    // them, made as that version's program made it and holding the café's rows under the
    // columns that version had. A file of any version before this one's holds 0.
    void prepare(const test::TestProgramDir& dir, int version)
    {
        for (const QString& name : {TimingTable::fileName(), Ledger::fileName()})
            QVERIFY(QFile::copy(cafe->filePath(name), dir.filePath(name)));
        RecordDatabases databases(QuickDatabaseKeyIterations);
        const QString path = historyIn(dir);
        QVERIFY(databases.CreateDatabase(path, HistoryDatabaseSchema(), TestPassPhrase,
                                         tablesOfVersion(version)));
        QVERIFY(databases.OpenDatabase(path, u"old"_s, TestPassPhrase));
        QVERIFY(databases.OpenDatabase(historyIn(*cafe), u"today"_s, TestPassPhrase, u"old"_s));
        const RawFile shaped(path);
        QByteArray copy;
        for (const auto& [table, columns] : contentsOf(path).columns) {
            if (table == u"fields")
                continue; // made with the file
            QByteArray list = shaped.hasRowid(table) ? "rowid" : "";
            for (const QString& column : columns)
                list += (list.isEmpty() ? "" : ", ") + ('"' + column.toUtf8() + '"');
            const QByteArray name = '"' + table.toUtf8() + '"';
            // The outbox's copied rows have set its sequence already.
            if (table == u"sqlite_sequence")
                copy += "DELETE FROM main.sqlite_sequence; ";
            copy += "INSERT INTO main." + name + '(' + list + ") SELECT " + list +
                    " FROM \"today\"." + name + "; ";
        }
        QVERIFY2(databases.runSql(u"old"_s,
                                  [&](sqlite3* db, const QByteArray&, QString& error) {
                                      if (sqlite3_exec(db, copy.constData(), nullptr, nullptr,
                                                       nullptr) == SQLITE_OK)
                                          return true;
                                      error = QString::fromUtf8(sqlite3_errmsg(db));
                                      return false;
                                  }),
                 qPrintable(databases.lastError()));
    }

    static void openAll(RecordStores& stores, const test::TestProgramDir& dir)
    {
        QVERIFY(stores.openTiming(dir.filePath(TimingTable::fileName()), TestPassPhrase));
        QVERIFY(stores.openLedger(dir.filePath(Ledger::fileName()), TestPassPhrase));
        QVERIFY(stores.openHistory(historyIn(dir), TestPassPhrase));
    }

private slots:
    void initTestCase()
    {
        cafe = std::make_unique<test::TestProgramDir>();
        RecordStores stores(QuickDatabaseKeyIterations);
        QVERIFY(stores.createTiming(cafe->filePath(TimingTable::fileName()), TestPassPhrase));
        QVERIFY(stores.createLedger(cafe->filePath(Ledger::fileName()), TestPassPhrase));
        openAll(stores, *cafe);
        stores.history().outbox().setQueueing(true);
        QVERIFY(stores.saveMachines({machine("01号", "计时"), machine("02号", "计时")},
                                    entry("2026-12-01 09:00:00", "上机", "01号", "")));
        QCOMPARE(stores.bookCheckout(record("2026-12-01 10:00:00", "01号", 1.1, 1.1),
                                     {machine("01号", "空闲"), machine("02号", "计时")},
                                     entry("2026-12-01 10:00:00", "下机", "01号", "金额1.1")),
                 CheckoutWrite::Booked);
        QCOMPARE(
            stores.bookCheckout(record("2026-12-01 11:00:00", "02号", 2.5, 2),
                                {machine("01号", "空闲"), machine("02号", "空闲")},
                                entry("2026-12-01 11:00:00", "下机", "02号", "金额2.5，实收2")),
            CheckoutWrite::Booked);
        QCOMPARE(stores.collect(u"李四"_s, at("2026-12-01 23:00:00")), Collection::Collected);
        QCOMPARE(stores.bookCheckout(record("2026-12-02 09:30:00", "03号", 0.3, 0.3),
                                     {machine("01号", "空闲"), machine("02号", "空闲")},
                                     entry("2026-12-02 09:30:00", "下机", "03号", "金额0.3")),
                 CheckoutWrite::Booked);
        stores.log(entry("2026-12-02 10:00:00", "设置", "", "计费设置"));
        const QList<OutgoingFact> facts = stores.history().outbox().oldest(100).value();
        QCOMPARE(facts.size(), 10);
        // The head office took the first five facts and refused the third.
        QVERIFY(stores.history().outbox().remove(facts[4].sequence,
                                                 {{facts[2].sequence, u"总店拒收：测试"_s}}));
        stores.closeAll();
        today = contentsOf(historyIn(*cafe));
        QCOMPARE(today.version, u"5"_s);
        QCOMPARE(today.rows.at(u"record_facts"_s).size(), 1); // the record after the collection
        QCOMPARE(today.rows.at(u"refused"_s).size(), 1);
    }

    void cleanupTestCase() { cafe.reset(); }

    void aFileOfEachEarlierVersionIsUpgradedWhole_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("kept"); // a file of tests/data, or empty to make one
        for (int version = 1; version <= HistorySchema::CurrentVersion; ++version)
            QTest::addRow("version %d", version) << version << QString();
        // Made by the program before the versions were kept (see the test below).
        QTest::newRow("the file kept in tests/data") << 5 << u"history-before-versions.edb"_s;
    }
    // Upgraded as it opens: the file has the tables of a file made today and every row it
    // held; the records the ledger holds count as sent, where the file did not yet know
    // which had been; the chain holds; and the next opening changes nothing.
    void aFileOfEachEarlierVersionIsUpgradedWhole()
    {
        QFETCH(int, version);
        QFETCH(QString, kept);
        test::TestProgramDir dir;
        const QString path = historyIn(dir);
        if (kept.isEmpty()) {
            prepare(dir, version);
        } else {
            QVERIFY(QFile::copy(test::TestProgramDir::dataPath(kept), path));
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
            for (const QString& name : {TimingTable::fileName(), Ledger::fileName()})
                QVERIFY(QFile::copy(cafe->filePath(name), dir.filePath(name)));
        }
        if (QTest::currentTestFailed())
            return;
        const Contents before = contentsOf(path);
        QCOMPARE(before.version, u"0"_s);

        RecordStores stores(QuickDatabaseKeyIterations);
        openAll(stores, dir);
        QCOMPARE(stores.historyRefusal(), HistoryRefusal());
        QVERIFY(stores.history().isWritable());
        stores.closeAll();

        const Contents after = contentsOf(path);
        QCOMPARE(after.version, QString::number(HistorySchema::CurrentVersion));
        QCOMPARE(shapeOf(path), shapeOf(historyIn(*cafe)));
        for (const auto& [table, columns] : before.columns)
            QCOMPARE(RawFile(path).tableRows(table, columns), before.rows.at(table));
        if (version == HistorySchema::CurrentVersion) {
            // Today's file gains its version, and nothing else changes.
            Contents versioned = before;
            versioned.version = after.version;
            QCOMPARE(after, versioned);
        } else {
            // The record the ledger holds, booked after the collection, counts as sent.
            QCOMPARE(after.rows.at(u"record_facts"_s), today.rows.at(u"record_facts"_s));
        }

        const QByteArray upgraded = bytesOf(path);
        openAll(stores, dir);
        QVERIFY(stores.history().auditLog().checkChain().intact);
        QCOMPARE(stores.history().auditLog().entryCount(1, 100), 6);
        stores.closeAll();
        QCOMPARE(bytesOf(path), upgraded);

        // Sending, the café queues nothing for the record it holds, and an entry's fact
        // carries the hash of the entry before it.
        openAll(stores, dir);
        Outbox& outbox = stores.history().outbox();
        const qint64 waiting = outbox.pendingCount().value();
        outbox.setQueueing(true);
        QCOMPARE(outbox.pendingCount(), waiting);
        stores.log(entry("2026-12-02 11:00:00", "设置", "", "计费设置"));
        const QList<OutgoingFact> facts = outbox.oldest(100).value();
        QCOMPARE(qint64(facts.size()), waiting + 1);
        QCOMPARE(facts.constLast().previous, stores.history().auditLog().entryHash(6)->toHex());
        QVERIFY(stores.history().auditLog().checkChain().intact);
    }

    // The file kept in tests/data is a history made by the program before the versions were
    // kept, with the same café as initTestCase's: the same steps, on the same days, with
    // TestPassPhrase and QuickDatabaseKeyIterations. Later upgrades are tested against it.
    void theKeptFileIsTodaysCafe()
    {
        const Contents kept =
            contentsOf(test::TestProgramDir::dataPath(u"history-before-versions.edb"_s));
        QCOMPARE(kept.version, u"0"_s);
        QCOMPARE(shapeOf(test::TestProgramDir::dataPath(u"history-before-versions.edb"_s)),
                 shapeOf(historyIn(*cafe)));
        // Its own ids and sequences, the same records, shifts and entries.
        for (const QString& table : {u"records"_s, u"shifts"_s, u"log"_s, u"record_facts"_s})
            QCOMPARE(kept.rows.at(table), today.rows.at(table));
        QCOMPARE(kept.rows.at(u"outbox"_s).size(), today.rows.at(u"outbox"_s).size());
        QCOMPARE(kept.rows.at(u"refused"_s).size(), 1);
    }

    // The step that takes the ledger's records as sent waits for the ledger: a history
    // opened without it goes as far as it can, and the rest once the ledger joins it.
    void theLedgersRecordsCountAsSentOnceItJoins()
    {
        test::TestProgramDir dir;
        prepare(dir, 1);
        if (QTest::currentTestFailed())
            return;
        const QString path = historyIn(dir);
        RecordStores stores(QuickDatabaseKeyIterations);
        QVERIFY(stores.openTiming(dir.filePath(TimingTable::fileName()), TestPassPhrase));
        QVERIFY(stores.openHistory(path, TestPassPhrase));
        QVERIFY(stores.history().isWritable());
        stores.closeAll();
        Contents waiting = contentsOf(path);
        QCOMPARE(waiting.version, u"3"_s);
        QVERIFY(waiting.columns.count(u"outbox"_s));
        QVERIFY(!waiting.columns.count(u"record_facts"_s));

        const QByteArray bytes = bytesOf(path);
        QVERIFY(stores.openTiming(dir.filePath(TimingTable::fileName()), TestPassPhrase));
        QVERIFY(stores.openHistory(path, TestPassPhrase));
        stores.closeAll();
        QCOMPARE(bytesOf(path), bytes);

        QVERIFY(stores.openTiming(dir.filePath(TimingTable::fileName()), TestPassPhrase));
        QVERIFY(stores.openHistory(path, TestPassPhrase));
        QVERIFY(stores.openLedger(dir.filePath(Ledger::fileName()), TestPassPhrase));
        QVERIFY(stores.history().isOpen());
        stores.history().outbox().setQueueing(true);
        QCOMPARE(stores.history().outbox().pendingCount(), 0);
        stores.closeAll();
        const Contents after = contentsOf(path);
        QCOMPARE(after.version, QString::number(HistorySchema::CurrentVersion));
        QCOMPARE(shapeOf(path), shapeOf(historyIn(*cafe)));
        QCOMPARE(after.rows.at(u"record_facts"_s), today.rows.at(u"record_facts"_s));
    }

    void aLaterProgramsFileIsLeftAsItIs_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("writable") << false;
        QTest::newRow("read-only") << true;
    }
    // A file of a later program may hold what this one does not know: it is neither read
    // nor written, and nothing is collected into it.
    void aLaterProgramsFileIsLeftAsItIs()
    {
        QFETCH(bool, readOnly);
        test::TestProgramDir dir;
        for (const QString& name :
             {TimingTable::fileName(), Ledger::fileName(), History::fileName()})
            QVERIFY(QFile::copy(cafe->filePath(name), dir.filePath(name)));
        const QString path = historyIn(dir);
        test::alterClosedFile(path, "PRAGMA user_version = " +
                                        QByteArray::number(HistorySchema::CurrentVersion + 1));
        const QByteArray bytes = bytesOf(path);
        {
            std::optional<test::WithoutWriteAccess> locked;
            if (readOnly)
                locked.emplace(path, dir.path());
            RecordStores stores(QuickDatabaseKeyIterations);
            QVERIFY(stores.openTiming(dir.filePath(TimingTable::fileName()), TestPassPhrase));
            QVERIFY(stores.openLedger(dir.filePath(Ledger::fileName()), TestPassPhrase));
            QVERIFY(!stores.openHistory(path, TestPassPhrase));
            QCOMPARE(stores.historyRefusal(),
                     (HistoryRefusal{Reason::Newer, HistorySchema::CurrentVersion + 1,
                                     WriteTrouble::None}));
            QVERIFY(!stores.history().isOpen());
            QCOMPARE(stores.collect(u"李四"_s, at("2026-12-02 23:00:00")), Collection::NotKept);
            QCOMPARE(stores.ledger().count(), 1);
        }
        QCOMPARE(bytesOf(path), bytes);
        QVERIFY(!QFile::exists(path + u"-journal"_s));
    }

    // An older file that cannot be written is read as it is, neither upgraded nor changed.
    void anOlderFileThatCannotBeWrittenIsReadAsItIs()
    {
        test::TestProgramDir dir;
        prepare(dir, 1);
        if (QTest::currentTestFailed())
            return;
        const QString path = historyIn(dir);
        const QByteArray bytes = bytesOf(path);
        {
            const test::WithoutWriteAccess locked(path, dir.path());
            RecordStores stores(QuickDatabaseKeyIterations);
            openAll(stores, dir);
            QVERIFY(!stores.history().isWritable());
            QCOMPARE(
                stores.history().reports().shifts(QDate(2026, 12, 1), QDate(2026, 12, 2))->size(),
                1);
            QVERIFY(stores.history().auditLog().checkChain().intact);
        }
        QCOMPARE(bytesOf(path), bytes);
    }

    // An upgrade refused half way, after the steps before it went through, leaves nothing
    // of them: the file keeps its version and every row, and the refusal says why.
    void anUpgradeRefusedHalfWayLeavesNothing()
    {
        test::TestProgramDir dir;
        prepare(dir, 1);
        if (QTest::currentTestFailed())
            return;
        const QString path = historyIn(dir);
        // An index holds the name of the table the step to 4 adds.
        test::alterClosedFile(path, "CREATE INDEX record_facts ON log(time)");
        const Contents before = contentsOf(path);
        RecordStores stores(QuickDatabaseKeyIterations);
        QVERIFY(stores.openTiming(dir.filePath(TimingTable::fileName()), TestPassPhrase));
        QVERIFY(stores.openLedger(dir.filePath(Ledger::fileName()), TestPassPhrase));
        QVERIFY(!stores.openHistory(path, TestPassPhrase));
        QCOMPARE(stores.historyRefusal(),
                 (HistoryRefusal{Reason::NotUpgraded, 1, WriteTrouble::Other}));
        QVERIFY(!stores.history().isOpen());
        stores.closeAll();
        QCOMPARE(contentsOf(path), before);
    }

    // A disk that fills up at any point of the upgrade leaves the file as it was, every row
    // under its old version, and says so; with room again, the upgrade goes through.
    // (Compared row by row: a page SQLCipher writes back gets a fresh random start.)
    void aFullDiskLeavesTheFileAsItWas()
    {
        if (!test::FullDisk::possible())
            QSKIP("this test may not mount a file system of its own");
        int refused = 0;
        bool upgraded = false;
        for (qint64 pages = 0; pages < 64 && !upgraded; ++pages) {
            const QString when = u"%1 pages free"_s.arg(pages);
            test::TestProgramDir dir;
            prepare(dir, 1);
            if (QTest::currentTestFailed())
                return;
            const QString path = historyIn(dir);
            const Contents before = contentsOf(path);
            test::FullDisk disk(dir.path());
            if (!disk.mounted())
                QSKIP(qPrintable(disk.whyNotMounted()));
            QVERIFY(disk.fill(pages * 4096));
            {
                RecordStores stores(QuickDatabaseKeyIterations);
                QVERIFY(stores.openTiming(dir.filePath(TimingTable::fileName()), TestPassPhrase));
                QVERIFY(stores.openLedger(dir.filePath(Ledger::fileName()), TestPassPhrase));
                const bool opened = stores.openHistory(path, TestPassPhrase);
                // A disk too full for the check at the opening leaves the file unwritten.
                upgraded = opened && stores.history().isWritable();
                if (!opened) {
                    QCOMPARE(stores.historyRefusal(),
                             (HistoryRefusal{Reason::NotUpgraded, 1, WriteTrouble::DiskFull}));
                    ++refused;
                }
            }
            disk.empty();
            if (upgraded) {
                QCOMPARE(contentsOf(path).version, QString::number(HistorySchema::CurrentVersion));
                break;
            }
            QVERIFY2(contentsOf(path) == before, qPrintable(when));
            QVERIFY2(!QFile::exists(path + u"-journal"_s), qPrintable(when));
            RecordStores stores(QuickDatabaseKeyIterations);
            openAll(stores, dir);
            QVERIFY2(stores.history().isWritable(), qPrintable(when));
        }
        QVERIFY(refused > 0);
        QVERIFY(upgraded);
    }
};

QTEST_GUILESS_MAIN(TestHistorySchema)
#include "tst_historyschema.moc"
