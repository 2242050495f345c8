#include "FullDisk.h"
#include "ModalStep.h"
#include "ScriptedMessages.h"
#include "SessionTestBase.h"
#include "StoredRecords.h"
#include "TestDoubles.h"
#include "TestKeyLimits.h"
#include "TestProgramDir.h"
#include "WithoutWriteAccess.h"
#include "sessions/LedgerRecord.h"
#include "sessions/MachineTable.h"
#include "sessions/MachineTableModel.h"
#include "sessions/SessionCommands.h"
#include "storage/DatabaseSchemas.h"
#include "storage/RecordStores.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

using namespace quorvel;
using namespace Qt::StringLiterals;

using test::control;
using test::describe;
using test::describeAll;
using test::ModalStep;

namespace {

const QByteArray& PassPhrase = test::TestPassPhrase;
const QDateTime CheckoutTime(QDate(2004, 3, 7), QTime(14, 5, 20));

QString changeText(const QDialog& dialog)
{
    return control<QLabel>(dialog, u"找零值"_s)->text();
}

void typeReceived(const QDialog& dialog, const QString& text)
{
    QLineEdit* received = control<QLineEdit>(dialog, u"实收编辑框"_s);
    received->clear();
    QTest::keyClicks(received, text);
}

const QString Question =
    test::describe(MessageIcon::Information, u"确认"_s, u"确认下机？"_s, MessageButtons::YesNo);

} // namespace

class TestCheckout : public test::SessionTestBase
{
    Q_OBJECT

    std::unique_ptr<SessionCommands> commands;

public:
    TestCheckout() : SessionTestBase(CheckoutTime) {}

private:
    [[nodiscard]] QString path(const QString& name) const { return dir->filePath(name); }

    // Both databases made and opened the way the program's start does: protected, the
    // ledger committing with the timing table.
    [[nodiscard]] bool createDatabases()
    {
        return stores->createTiming(path(TimingTable::fileName()), PassPhrase) &&
               stores->openTiming(path(TimingTable::fileName()), PassPhrase) &&
               stores->createLedger(path(Ledger::fileName()), PassPhrase) &&
               stores->openLedger(path(Ledger::fileName()), PassPhrase);
    }

    // The ledger as the next start reads it: a connection of its own, under the pass phrase.
    [[nodiscard]] QList<QStringList> ledgerRecords() const
    {
        return test::storedRecords(
            path(Ledger::fileName()), PassPhrase,
            {u"日期"_s, u"管理员"_s, u"机器号"_s, u"金额2"_s, u"实际收费"_s, u"收费方式"_s});
    }

    [[nodiscard]] QStringList storedTimingRecord(int row) const
    {
        return test::storedRecords(path(TimingTable::fileName()), PassPhrase,
                                   test::TimingFieldNames())
            .value(row);
    }

    // "确认下机？" is answered Yes unless the test has queued its own answer.
    void endSession(const QString& selectorText, int selectedRow, const QString& remark = {})
    {
        if (!messages.hasQueuedAnswers())
            messages.answerNext(MessageAnswer::Yes);
        commands->EndSession(selectorText, selectedRow, remark, nullptr);
    }

private slots:
    void init()
    {
        prepareDirectory();
        QVERIFY(createDatabases());
        QVERIFY(ResetMachineRecords(*table, stores->timing(), 5));
        // 02 time-limited with a deposit, 03 timed with a remark, 04 past its limit.
        table->setRow(1, {u"02号"_s, u"限时"_s, u"09:05"_s, u"3:12"_s, u"8"_s, u"600"_s, u"10"_s,
                          u"20040307"_s, QString()});
        table->setRow(2, {u"03号"_s, u"计时"_s, u"09:05"_s, u"5:00"_s, u"12.5"_s, QString(),
                          QString(), u"20040307"_s, u"靠窗"_s});
        table->setRow(3, {u"04号"_s, u"结帐"_s, u"09:05"_s, u"1:29"_s, u"4"_s, u"90"_s, u"10"_s,
                          u"20040307"_s, QString()});
        QVERIFY(SaveMachineTable(*table, stores->timing()));

        messages.clear();
        sound.played.clear();
        idleStatusUpdates = 0;
        commands = std::make_unique<SessionCommands>(services());
    }

    void cleanup()
    {
        commands.reset();
        stores.reset();
        test::verifyNoWindowLeftOpen();
    }

    // The change is received + deposit − amount, recomputed on every edit of the received
    // box while the amount is charged; charging what was received gives no change.
    void theChangeFollowsTheReceivedBox_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("chargeAsReceived");
        QTest::addColumn<QString>("changeAtOpening");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("changeAfterTyping");

        QTest::newRow("12.5 without deposit, 50 received")
            << 2 << false << u"0"_s << u"50"_s << u"37.5"_s;
        QTest::newRow("8 with deposit 10, 20 received")
            << 1 << false << u"10"_s << u"20"_s << u"22"_s;
        QTest::newRow("empty received counts as 0")
            << 2 << false << u"0"_s << QString() << u"-12.5"_s;
        QTest::newRow("charged as received") << 1 << true << u"10"_s << u"5"_s << u"0"_s;
    }
    void theChangeFollowsTheReceivedBox()
    {
        QFETCH(int, row);
        QFETCH(bool, chargeAsReceived);
        QFETCH(QString, changeAtOpening);
        QFETCH(QString, typed);
        QFETCH(QString, changeAfterTyping);
        const MachineRow before = table->row(row);

        ModalStep step([&](QDialog& dialog) {
            QCOMPARE(dialog.windowTitle(), u"下机"_s);
            QCOMPARE(control<QLabel>(dialog, u"金额值"_s)->text(), before.amount);
            QCOMPARE(control<QLabel>(dialog, u"押金值"_s)->text(), before.deposit);
            QCOMPARE(control<QLineEdit>(dialog, u"实收编辑框"_s)->text(), before.amount);
            QCOMPARE(changeText(dialog), changeAtOpening);
            if (chargeAsReceived) {
                control<QAbstractButton>(dialog, u"按实际收费单选框"_s)->click();
                QCOMPARE(changeText(dialog), changeAtOpening); // until the next edit
            }
            typeReceived(dialog, typed);
            QCOMPARE(changeText(dialog), changeAfterTyping);
            control<QAbstractButton>(dialog, u"取消按钮"_s)->click();
        });
        endSession(MachineNumberText(row + 1), row);

        // Cancelled: nothing written, the session runs on, the idle count is refreshed.
        QVERIFY(step.ran());
        QCOMPARE(table->row(row), before);
        QCOMPARE(ledgerRecords(), QList<QStringList>());
        QCOMPARE(storedTimingRecord(row), cells(before));
        QVERIFY(sound.played.isEmpty());
        QCOMPARE(describeAll(messages), QStringList{Question});
        QCOMPARE(idleStatusUpdates, 1);
    }

    void confirmingWritesOneLedgerRecord_data()
    {
        QTest::addColumn<QString>("selector");
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("chargeAsReceived");
        QTest::addColumn<QString>("received");
        QTest::addColumn<QStringList>("record");

        const QString when = u"2004-03-07 14:05:20"_s;
        QTest::newRow("by time, 50 received")
            << u"03"_s << 2 << false << u"50"_s
            << QStringList{when, u"小王"_s, u"03号"_s, u"12.5"_s, u"12.5"_s, u"按金额"_s};
        QTest::newRow("as received, 10")
            << u"03"_s << 2 << true << u"10"_s
            << QStringList{when, u"小王"_s, u"03号"_s, u"12.5"_s, u"10"_s, u"按实收"_s};
        QTest::newRow("as received, nothing")
            << u"03"_s << 2 << true << QString()
            << QStringList{when, u"小王"_s, u"03号"_s, u"12.5"_s, u"0"_s, u"按实收"_s};
        QTest::newRow("limit reached")
            << u"04"_s << 3 << false << u"4"_s
            << QStringList{when, u"小王"_s, u"04号"_s, u"4"_s, u"4"_s, u"按金额"_s};
        // Before any pick the selector names no row: the list's row decides.
        QTest::newRow("empty selector")
            << QString() << 1 << false << u"8"_s
            << QStringList{when, u"小王"_s, u"02号"_s, u"8"_s, u"8"_s, u"按金额"_s};
    }
    void confirmingWritesOneLedgerRecord()
    {
        QFETCH(QString, selector);
        QFETCH(int, row);
        QFETCH(bool, chargeAsReceived);
        QFETCH(QString, received);
        QFETCH(QStringList, record);
        const MachineRow before = table->row(row);

        ModalStep step([&](QDialog& dialog) {
            QCOMPARE(control<QLabel>(dialog, u"上机时间值"_s)->text(), before.startTime);
            QCOMPARE(control<QLabel>(dialog, u"用时值"_s)->text(), before.elapsed);
            QCOMPARE(control<QLabel>(dialog, u"备注标签"_s)->text(), u"上次点击的备注"_s);
            if (chargeAsReceived)
                control<QAbstractButton>(dialog, u"按实际收费单选框"_s)->click();
            typeReceived(dialog, received);
            // The tick goes on while the dialog is open; the record keeps what was shown.
            table->setCell(row, MachineColumn::Amount, u"99"_s);
            control<QAbstractButton>(dialog, u"确认下机按钮"_s)->click();
        });
        endSession(selector, row, u"上次点击的备注"_s);

        QVERIFY(step.ran());
        QCOMPARE(ledgerRecords(), QList<QStringList>{record});
        QCOMPARE(table->row(row), MachineRow::idle(row + 1)); // the remark goes too
        QCOMPARE(storedTimingRecord(row), cells(MachineRow::idle(row + 1)));
        QCOMPARE(sound.played, QStringList{programDir + u"/wav/欢迎再来.wav"_s});
        QCOMPARE(describeAll(messages), QStringList{Question});
        QCOMPARE(idleStatusUpdates, 1);
    }

    void answeringNoOpensNoDialog()
    {
        const QList<MachineRow> before = table->rows();
        messages.answerNext(MessageAnswer::No);
        ModalStep step([](QDialog&) {});
        endSession(u"03"_s, 2);
        QVERIFY(!step.ran());
        QCOMPARE(table->rows(), before);
        QCOMPARE(ledgerRecords(), QList<QStringList>());
        QCOMPARE(describeAll(messages), QStringList{Question});
        QCOMPARE(idleStatusUpdates, 0);
    }

    // The state test follows the selector; the check-out itself the list's row, which
    // must hold a session too, or an idle machine would be charged.
    void machinesWithoutASessionAreRefused_data()
    {
        QTest::addColumn<QString>("selector");
        QTest::addColumn<int>("row");
        QTest::newRow("selector on an idle machine") << u"01"_s << 2;
        QTest::newRow("list on an idle row") << u"03"_s << 0;
        QTest::newRow("no row in the list") << u"03"_s << -1;
    }
    void machinesWithoutASessionAreRefused()
    {
        QFETCH(QString, selector);
        QFETCH(int, row);
        const QList<MachineRow> before = table->rows();
        ModalStep step([](QDialog&) {});
        messages.answerNext(MessageAnswer::Ok);
        endSession(selector, row);
        QVERIFY(!step.ran());
        QCOMPARE(describeAll(messages), QStringList{describe(MessageIcon::Information, u"信息："_s,
                                                             u"该机器没有计费！"_s)});
        QCOMPARE(table->rows(), before);
        QCOMPARE(ledgerRecords(), QList<QStringList>());
    }

    // Money is taken only against a record that reached the ledger.
    void aLedgerThatCannotBeWrittenKeepsTheSession()
    {
        stores->closeLedger();
        const MachineRow before = table->row(2);
        ModalStep step(
            [](QDialog& dialog) { control<QAbstractButton>(dialog, u"确认下机按钮"_s)->click(); });
        messages.answerNext(MessageAnswer::Yes);
        messages.answerNext(MessageAnswer::Ok);
        endSession(u"03"_s, 2);
        QVERIFY(step.ran());
        QCOMPARE(
            describeAll(messages),
            (QStringList{Question,
                         describe(MessageIcon::Stop, u"错误"_s,
                                  u"记帐数据库不能写入，本次下机没有记录，机器继续计时。"_s)}));
        QCOMPARE(table->row(2), before);
        QCOMPARE(storedTimingRecord(2), cells(before));
        QCOMPARE(ledgerRecords(), QList<QStringList>());
        QVERIFY(sound.played.isEmpty());
    }

    // Without a timing database (the operator declined to create it) the table lives in
    // memory: a check-out is booked and frees the row without any complaint.
    void withoutATimingDatabaseACheckoutIsBookedQuietly()
    {
        // Declined at the start, before the ledger opened on its own.
        stores->closeTiming();
        stores->declineTiming();
        QVERIFY(stores->openLedger(path(Ledger::fileName()), PassPhrase));
        ModalStep step(
            [](QDialog& dialog) { control<QAbstractButton>(dialog, u"确认下机按钮"_s)->click(); });
        endSession(u"03"_s, 2);
        QVERIFY(step.ran());
        QCOMPARE(describeAll(messages), QStringList{Question});
        QCOMPARE(table->row(2).state, u"未知"_s);
        QCOMPARE(ledgerRecords().size(), 1);
        QCOMPARE(sound.played.size(), 1);
    }

    // A timing database that cannot take a change (a read-only file) keeps what it holds: a
    // started session would be gone after a restart, a checked-out one would run again.
    // The change is put back and the file named; a check-out books nothing. So for one that
    // failed to open or to be re-created: that is no choice of the operator's, and the
    // change must not live on in memory only until the next start drops it.
    void aTimingDatabaseThatRefusesKeepsTheTableAsItWas_data()
    {
        QTest::addColumn<bool>("checkout");
        QTest::addColumn<QString>("trouble"); // "read-only", "failed" or "full disk"
        QTest::addColumn<QString>("refusal");
        const QString undone = u"”不能写入，刚才的操作没有保存，已经撤销。\n"
                               u"请检查这个文件和它所在的文件夹是否可以写入。"_s;
        const QString running = u"”不能写入，本次下机没有记录，机器继续计时。"_s;
        QTest::newRow("start") << false << u"read-only"_s << undone;
        QTest::newRow("check-out") << true << u"read-only"_s << running;
        QTest::newRow("start, database failed") << false << u"failed"_s << undone;
        QTest::newRow("check-out, database failed") << true << u"failed"_s << running;
        // A full disk is named: checking the folder's rights would not help.
        QTest::newRow("start, full disk")
            << false << u"full disk"_s
            << u"”不能写入，所在的磁盘已满，刚才的操作没有保存，已经撤销。\n请先腾出磁盘空间。"_s;
        // The ledger's record is written first, and meets the full disk first.
        QTest::newRow("check-out, full disk")
            << true << u"full disk"_s
            << u"”所在的磁盘已满，本次下机没有记录，机器继续计时。\n请先腾出磁盘空间。"_s;
    }
    void aTimingDatabaseThatRefusesKeepsTheTableAsItWas()
    {
        QFETCH(bool, checkout);
        QFETCH(QString, trouble);
        QFETCH(QString, refusal);
        std::optional<test::WithoutWriteAccess> readOnly;
        std::optional<test::FullDisk> disk;
        if (trouble == u"failed") {
            stores->closeTiming();
        } else if (trouble == u"full disk") {
            stores->closeAll(); // the files are carried over onto the small disk
            disk.emplace(dir->path());
            if (!disk->mounted())
                QSKIP(qPrintable(disk->whyNotMounted()));
            QVERIFY(stores->openTiming(path(TimingTable::fileName()), PassPhrase));
            QVERIFY(stores->openLedger(path(Ledger::fileName()), PassPhrase));
            QVERIFY(disk->fill());
        } else {
            stores->closeAll();
            readOnly.emplace(path(TimingTable::fileName()), dir->path());
            QVERIFY(stores->openTiming(path(TimingTable::fileName()), PassPhrase));
            QVERIFY(stores->openLedger(path(Ledger::fileName()), PassPhrase));
        }
        const QList<MachineRow> before = table->rows();

        QStringList expected;
        if (checkout) {
            ModalStep step([](QDialog& dialog) {
                control<QAbstractButton>(dialog, u"确认下机按钮"_s)->click();
            });
            messages.answerNext(MessageAnswer::Yes);
            messages.answerNext(MessageAnswer::Ok);
            endSession(u"03"_s, 2);
            QVERIFY(step.ran());
            expected.append(Question);
        } else {
            messages.answerNext(MessageAnswer::Ok);
            commands->StartSession(NewSession{u"01"_s, true, false, {}, {}});
        }
        const bool ledgerFirst = checkout && trouble == u"full disk";
        expected.append(describe(MessageIcon::Stop, u"错误"_s,
                                 (ledgerFirst ? u"记帐数据库“"_s + path(Ledger::fileName())
                                              : u"计时数据库“"_s + path(TimingTable::fileName())) +
                                     refusal));
        QCOMPARE(describeAll(messages), expected);
        QCOMPARE(table->rows(), before);
        stores->closeAll();
        QCOMPARE(ledgerRecords(), QList<QStringList>());
        QCOMPARE(storedTimingRecord(0), cells(before.at(0)));
        QCOMPARE(storedTimingRecord(2), cells(before.at(2)));
        QVERIFY(sound.played.isEmpty());
    }
};

QTEST_MAIN(TestCheckout)
#include "tst_checkout.moc"
