/*
 * Tests saving, restoring and resetting the machine table against a timing database that init
 * creates afresh before every test. The round-trip tests compare the model with what the file
 * holds, read through storedRecords on a separate connection, or with a second restore after the
 * stores are closed and reopened. Other tests cover RestoreMachineTableChanged, a save that the
 * database refuses part way, the functions' behaviour with the stores closed, and which cell edits
 * make the model emit dataChanged.
 */
#include "StoredRecords.h"
#include "TestProgramDir.h"
#include "sessions/MachineTable.h"
#include "sessions/MachineTableModel.h"
#include "storage/DatabaseSchemas.h"
#include "storage/RecordDatabases.h"
#include "storage/RecordStores.h"

#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <sqlite3.h>

using namespace quorvel;
using namespace Qt::StringLiterals;

class TestMachineTable : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestProgramDir> dir;
    std::unique_ptr<RecordStores> stores;

    // The timing file lives in the per-test directory, so each test gets its own file.
    [[nodiscard]] QString timingPath() const { return dir->filePath(TimingTable::fileName()); }
    [[nodiscard]] bool openTimingDatabase() { return stores->openTiming(timingPath(), {}).ok(); }
    // The records as the file holds them, read on a connection of their own.
    [[nodiscard]] QList<QStringList> storedRecords(const QStringList& fields) const
    {
        return test::storedRecords(timingPath(), {}, fields);
    }

private slots:
    // Runs before each test: a new directory and new stores, then the timing database is created
    // and opened, so every test starts from a freshly created file.
    void init()
    {
        dir = std::make_unique<test::TestProgramDir>();
        stores = std::make_unique<RecordStores>();
        QVERIFY(stores->createTiming(timingPath(), {}));
        QVERIFY(openTimingDatabase());
    }

    void resetGivesIdleRowsAndMatchingRecords()
    {
        MachineTableModel table;
        QVERIFY(ResetMachineRecords(table, stores->timing(), 20));
        QCOMPARE(table.rowCount(), 20);
        QCOMPARE(table.idleCount(), 20);
        // Rows are indexed from 0 and machines numbered from 1, so row 0 is machine 1 and row 19
        // is labelled "20号".
        QCOMPARE(table.row(0), MachineRow::idle(1));
        QCOMPARE(table.row(19).machine, u"20号"_s);
        const QList<QStringList> records = storedRecords({u"机器"_s, u"状态"_s});
        QCOMPARE(records.size(), 20);
        // After a reset, each stored record's state field reads "未知".
        QCOMPARE(records.at(19), (QStringList{u"20号"_s, u"未知"_s}));
    }

    void savedRowsComeBackAfterAReopen()
    {
        MachineTableModel table;
        QVERIFY(ResetMachineRecords(table, stores->timing(), 3));
        // The nine fields follow column order, ending with the date "20040307" and the remark
        // "靠窗的位置".
        MachineRow limited{u"02号"_s, u"限时"_s, u"09:05"_s,    u"1:20"_s,      u"2.6"_s,
                           u"90"_s,   u"10"_s,   u"20040307"_s, u"靠窗的位置"_s};
        table.setRow(1, limited);
        table.setCell(2, MachineColumn::Remark, u"键盘坏了"_s); // an idle row's remark
        QVERIFY(SaveMachineTable(table, stores->timing()));

        // Closing and reopening makes the restore read what was committed to the file.
        stores->closeAll();
        QVERIFY(openTimingDatabase());
        MachineTableModel restored;
        RestoreMachineTable(restored, stores->timing(), 3);
        QCOMPARE(restored.rows(), table.rows());
        // The date column lives in "备注", the remark in "备注2".
        QCOMPARE(storedRecords({u"备注"_s, u"备注2"_s}).value(1),
                 (QStringList{u"20040307"_s, u"靠窗的位置"_s}));
    }

    void restoreBuildsLabelsFromTheRowNumber()
    {
        MachineTableModel table;
        QVERIFY(ResetMachineRecords(table, stores->timing(), 2));
        {
            // A second connection overwrites the first record's label with "99号"; the restore
            // still labels row 0 "01号" because labels come from the row number, not from the file.
            RecordDatabases writer;
            QVERIFY(writer.OpenDatabase(timingPath(), u"w"_s, std::nullopt));
            QVERIFY(writer.writeRecords(u"w"_s, {u"机器"_s}, {{u"99号"_s}}));
        }
        RestoreMachineTable(table, stores->timing(), 2);
        QCOMPARE(table.row(0).machine, u"01号"_s);
    }

    void moreMachinesThanRecordsLoseNothing()
    {
        MachineTableModel table;
        QVERIFY(ResetMachineRecords(table, stores->timing(), 2));
        // Restoring 4 machines from 2 records pads rows 3 and 4 with idle rows. The remark
        // surviving the second restore shows that the save stored row 3.
        RestoreMachineTable(table, stores->timing(), 4);
        QCOMPARE(table.rowCount(), 4);
        QCOMPARE(table.row(3), MachineRow::idle(4));
        table.setCell(3, MachineColumn::Remark, u"新机器"_s);
        QVERIFY(SaveMachineTable(table, stores->timing()));
        RestoreMachineTable(table, stores->timing(), 4);
        QCOMPARE(table.row(3).remark, u"新机器"_s);
    }

    // Whether a save after the restore would change the file: not when it holds every row
    // as it is, records beyond the rows included, since a save leaves those alone.
    void restoreTellsWhetherTheRowsDifferFromTheFile_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("machines");
        QTest::addColumn<QString>("firstLabel");
        QTest::addColumn<bool>("changed");
        // "fewer machines" restores 2 rows from 4 records and counts as unchanged, because the
        // save leaves the extra records alone; "more machines" has rows with no record behind
        // them, so a save would change the file.
        QTest::newRow("as stored") << 3 << 3 << u"01号"_s << false;
        QTest::newRow("fewer machines") << 4 << 2 << u"01号"_s << false;
        QTest::newRow("more machines") << 2 << 4 << u"01号"_s << true;
        QTest::newRow("a foreign label") << 3 << 3 << u"99号"_s << true;
    }
    void restoreTellsWhetherTheRowsDifferFromTheFile()
    {
        QFETCH(int, records);
        QFETCH(int, machines);
        QFETCH(QString, firstLabel);
        QFETCH(bool, changed);
        MachineTableModel table;
        QVERIFY(ResetMachineRecords(table, stores->timing(), records));
        table.setCell(1, MachineColumn::Remark, u"靠窗的位置"_s);
        QVERIFY(SaveMachineTable(table, stores->timing()));
        // For the foreign label, row 0's label is rewritten in the file directly, so the restored
        // row differs from what is stored.
        if (firstLabel != u"01号"_s) {
            RecordDatabases writer;
            QVERIFY(writer.OpenDatabase(timingPath(), u"w"_s, std::nullopt));
            QVERIFY(writer.writeRecords(u"w"_s, {u"机器"_s}, {{firstLabel}}));
        }
        MachineTableModel restored;
        QCOMPARE(RestoreMachineTableChanged(restored, stores->timing(), machines), changed);
        QCOMPARE(restored.rowCount(), machines);
        QCOMPARE(restored.row(1).remark, u"靠窗的位置"_s);
        // Saving the restored rows and restoring again must then report no change.
        QVERIFY(SaveMachineTable(restored, stores->timing()));
        MachineTableModel again;
        QVERIFY(!RestoreMachineTableChanged(again, stores->timing(), machines));
    }

    void aClosedTableAlwaysNeedsTheSave()
    {
        stores->closeAll();
        MachineTableModel table;
        // With the stores closed, the restore always reports that a save is needed.
        QVERIFY(RestoreMachineTableChanged(table, stores->timing(), 2));
    }

    // A save that the file refuses part way leaves the file as it was: the rows written
    // before the refusal are not committed on their own.
    void aRefusedSaveCommitsNothing()
    {
        MachineTableModel table;
        QVERIFY(ResetMachineRecords(table, stores->timing(), 3));
        // The trigger is added through a raw SQLite connection while the stores are closed; the
        // scope guard closes that connection before the stores reopen.
        stores->closeAll();
        {
            sqlite3* raw = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(timingPath()).constData(), &raw), SQLITE_OK);
            const auto close = qScopeGuard([raw] { sqlite3_close(raw); });
            // The trigger aborts any update that gives "03号" a state other than "未知". The save
            // sets rows 0 and 2 to Timed, so row 0's update passes and row 2's fails; all three
            // rows still idle afterwards shows that row 0's write was rolled back.
            QCOMPARE(sqlite3_exec(raw,
                                  "CREATE TRIGGER refuse BEFORE UPDATE ON records "
                                  "WHEN NEW.\"机器\" = '03号' AND NEW.\"状态\" <> '未知' "
                                  "BEGIN SELECT RAISE(ABORT, 'refused'); END",
                                  nullptr, nullptr, nullptr),
                     SQLITE_OK);
        }
        QVERIFY(openTimingDatabase());
        for (const int row : {0, 2})
            table.setCell(row, MachineColumn::State, SessionState::Timed);
        QVERIFY(!SaveMachineTable(table, stores->timing()));
        MachineTableModel stored;
        RestoreMachineTable(stored, stores->timing(), 3);
        QCOMPARE(stored.rows(), (QList<MachineRow>{MachineRow::idle(1), MachineRow::idle(2),
                                                   MachineRow::idle(3)}));
    }

    void withoutTheDatabaseNothingIsSaved()
    {
        MachineTableModel table;
        stores->closeAll();
        // Without a database the reset fails but still fills the model with 5 idle rows. The save
        // also fails, and the restore then yields idle rows for 2 machines.
        QVERIFY(!ResetMachineRecords(table, stores->timing(), 5));
        QCOMPARE(table.rowCount(), 5);
        QVERIFY(!SaveMachineTable(table, stores->timing()));
        RestoreMachineTable(table, stores->timing(), 2);
        QCOMPARE(table.rows(), (QList<MachineRow>{MachineRow::idle(1), MachineRow::idle(2)}));
    }

    void onlyRealChangesReachTheView()
    {
        MachineTableModel table;
        table.setRows({MachineRow::idle(1)});
        QSignalSpy changed(&table, &MachineTableModel::dataChanged);
        // Writing the same value, or writing to row 5 of a one-row table, emits nothing; only a
        // real change emits a single dataChanged.
        table.setCell(0, MachineColumn::State, SessionState::Idle);
        table.setCell(5, MachineColumn::State, SessionState::Timed);
        QCOMPARE(changed.size(), 0);
        table.setCell(0, MachineColumn::State, SessionState::Timed);
        QCOMPARE(changed.size(), 1);
        // Column 1 shows the state as text, and header 8 reads "备注".
        QCOMPARE(table.data(table.index(0, 1), Qt::DisplayRole).toString(), u"计时"_s);
        QCOMPARE(table.headerData(8, Qt::Horizontal, Qt::DisplayRole).toString(), u"备注"_s);
    }
};

QTEST_GUILESS_MAIN(TestMachineTable)
#include "tst_machinetable.moc"
