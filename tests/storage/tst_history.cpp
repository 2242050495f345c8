// The history: a collection archives the ledger under a shift in one commit, every action
// that changed money leaves one entry written with its change, the entries form a chain
// that shows any change made to them, and the reports add the takings up exactly.
#include "RawSql.h"
#include "TestKeyLimits.h"
#include "storage/DatabaseSchemas.h"
#include "storage/RecordStores.h"

#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace quorvel;
using quorvel::test::alterClosedFile;
using quorvel::test::QuickDatabaseKeyIterations;
using quorvel::test::TestPassPhrase;

namespace {

QDateTime at(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), u"yyyy-MM-dd HH:mm:ss");
}

LedgerRecord record(const char* date, const char* machine, double amount, double charged,
                    const QString& operatorName = QStringLiteral("张三"))
{
    return {at(date),
            operatorName,
            QString::fromUtf8(machine),
            StoredMoney::of(amount),
            StoredMoney::of(charged),
            QStringLiteral("按实收")};
}

AuditEntry entry(const char* time, const char* action, const char* details = "")
{
    return {at(time), QStringLiteral("张三"), QString::fromUtf8(action), QStringLiteral("01号"),
            QString::fromUtf8(details)};
}

StoredMachine machine(const char* label, const char* state)
{
    return {QString::fromUtf8(label), QString::fromUtf8(state), {}, {}, {}, {}, {}, {}, {}};
}

} // namespace

class TestHistory : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<RecordStores> stores;
    int lost = 0;

    [[nodiscard]] QString path(const QString& name) const { return dir->filePath(name); }
    [[nodiscard]] QString historyPath() const { return path(History::fileName()); }

    // Closes the stores, changes a file, and opens them again as the next start does.
    void alterClosed(const QString& file, const QByteArray& sql)
    {
        stores->closeAll();
        alterClosedFile(file, sql);
        openAll();
    }

    void openAll()
    {
        QVERIFY(stores->openTiming(path(TimingTable::fileName()), TestPassPhrase));
        QVERIFY(stores->openLedger(path(Ledger::fileName()), TestPassPhrase));
        QVERIFY(stores->openHistory(historyPath(), TestPassPhrase));
    }

    [[nodiscard]] QList<LoggedEntry> allEntries() const
    {
        return stores->history().reports().entries(QDate(2000, 1, 1), QDate(2100, 1, 1)).value();
    }

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        stores = std::make_unique<RecordStores>(QuickDatabaseKeyIterations);
        lost = 0;
        stores->onHistoryLost([this] { ++lost; });
        QVERIFY(stores->createTiming(path(TimingTable::fileName()), TestPassPhrase));
        QVERIFY(stores->createLedger(path(Ledger::fileName()), TestPassPhrase));
        openAll(); // the history's file is made as it is first opened
        QVERIFY(QFile::exists(historyPath()));
    }

    void cleanup()
    {
        stores.reset();
        dir.reset();
    }

    // Ten amounts of 1.1 add up to 11 exactly, as the ledger shows them; the second shift
    // starts where the first ended and holds only its own records.
    void aCollectionArchivesExactly()
    {
        for (int i = 0; i < 10; ++i)
            QVERIFY(stores->ledger().append(
                record("2026-12-01 10:00:00", "01号", 1.1, i == 0 ? 0.3 : 0.1)));
        Shift first;
        QCOMPARE(stores->collect(QStringLiteral("李四"), at("2026-12-01 23:00:00"), &first),
                 Collection::Collected);
        QCOMPARE(stores->ledger().count(), 0);
        QCOMPARE(first.number, 1);
        QCOMPARE(first.from, at("2026-12-01 10:00:00"));
        QCOMPARE(first.recordCount, 10);
        QCOMPARE(first.total.text(), QStringLiteral("11"));
        QCOMPARE(first.actualTotal.text(), QStringLiteral("1.2"));

        QVERIFY(stores->ledger().append(record("2026-12-02 09:00:00", "02号", 2.5, 2.5)));
        QCOMPARE(stores->collect(QStringLiteral("王五"), at("2026-12-02 23:00:00")),
                 Collection::Collected);
        const QList<Shift> shifts =
            stores->history().reports().shifts(QDate(2026, 12, 1), QDate(2026, 12, 2)).value();
        QCOMPARE(shifts.size(), 2);
        QCOMPARE(shifts[1].number, 2);
        QCOMPARE(shifts[1].from, at("2026-12-01 23:00:00"));
        QCOMPARE(shifts[1].to, at("2026-12-02 23:00:00"));
        QCOMPARE(shifts[1].operatorName, QStringLiteral("王五"));
        QCOMPARE(shifts[1].recordCount, 1);
        QCOMPARE(shifts[1].actualTotal.text(), QStringLiteral("2.5"));
        QCOMPARE(shifts[0].total.text(), QStringLiteral("11"));

        // Every record is in the history once, none in the ledger; the collection is logged.
        const QList<TakingsRow> days =
            stores->history()
                .reports()
                .takings(QDate(2026, 12, 1), QDate(2026, 12, 2), TakingsGrouping::Day)
                .value();
        QCOMPARE(days.size(), 2);
        QCOMPARE(days[0].count, 10);
        QCOMPARE(days[0].total.text(), QStringLiteral("11"));
        QCOMPARE(days[1].count, 1);
        const QList<LoggedEntry> entries = allEntries();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[0].entry.action, QStringLiteral("收帐"));
        QCOMPARE(entries[0].entry.details, QStringLiteral("第2班，1笔，总额2.5，实收2.5"));
        QVERIFY(stores->history().auditLog().checkChain().intact);
    }

    // Whatever keeps the history from taking the records, the ledger keeps them all.
    void aCollectionThatCannotArchiveDeletesNothing()
    {
        QVERIFY(stores->ledger().append(record("2026-12-01 10:00:00", "01号", 5, 5)));
        alterClosed(historyPath(), "CREATE TRIGGER refuse BEFORE INSERT ON shifts "
                                   "BEGIN SELECT RAISE(ABORT, 'refused'); END");
        QCOMPARE(stores->collect(QStringLiteral("李四"), at("2026-12-01 23:00:00")),
                 Collection::Failed);
        QCOMPARE(stores->ledger().count(), 1);
        QVERIFY(allEntries().isEmpty());
        QVERIFY(
            stores->history().reports().shifts(QDate(2026, 1, 1), QDate(2027, 1, 1))->isEmpty());

        // Without a history nothing is collected at all.
        stores->closeAll();
        QVERIFY(stores->openTiming(path(TimingTable::fileName()), TestPassPhrase));
        QVERIFY(stores->openLedger(path(Ledger::fileName()), TestPassPhrase));
        QCOMPARE(stores->collect(QStringLiteral("李四"), at("2026-12-01 23:00:00")),
                 Collection::NotKept);
        QCOMPARE(stores->ledger().count(), 1);
    }

    // An action and its entry commit together: a change the timing file refuses leaves no
    // entry, and a history that refuses the entry is given up, once, while the change and
    // later ones are saved.
    void anEntryCommitsWithItsAction()
    {
        QVERIFY(
            stores->saveMachines({machine("01号", "计时")}, entry("2026-12-01 10:00:00", "上机")));
        QCOMPARE(stores->bookCheckout(record("2026-12-01 11:00:00", "01号", 3, 3),
                                      {machine("01号", "空闲")},
                                      entry("2026-12-01 11:00:00", "下机")),
                 CheckoutWrite::Booked);
        QCOMPARE(allEntries().size(), 2);
        QCOMPARE(allEntries()[0].entry, entry("2026-12-01 11:00:00", "下机"));

        alterClosed(path(TimingTable::fileName()), "CREATE TRIGGER refuse BEFORE UPDATE ON records "
                                                   "BEGIN SELECT RAISE(ABORT, 'refused'); END");
        QVERIFY(
            !stores->saveMachines({machine("01号", "计时")}, entry("2026-12-01 12:00:00", "上机")));
        QCOMPARE(stores->bookCheckout(record("2026-12-01 12:00:00", "01号", 3, 3),
                                      {machine("01号", "空闲")},
                                      entry("2026-12-01 12:00:00", "下机")),
                 CheckoutWrite::TableRefused);
        QCOMPARE(allEntries().size(), 2);
        QCOMPARE(stores->ledger().count(), 1);
        QCOMPARE(lost, 0);

        alterClosed(path(TimingTable::fileName()), "DROP TRIGGER refuse");
        alterClosed(historyPath(), "CREATE TRIGGER refuse BEFORE INSERT ON log "
                                   "BEGIN SELECT RAISE(ABORT, 'refused'); END");
        QVERIFY(
            stores->saveMachines({machine("01号", "计时")}, entry("2026-12-01 13:00:00", "上机")));
        QCOMPARE(lost, 1);
        QVERIFY(!stores->history().isOpen());
        QCOMPARE(stores->bookCheckout(record("2026-12-01 14:00:00", "01号", 3, 3),
                                      {machine("01号", "空闲")},
                                      entry("2026-12-01 14:00:00", "下机")),
                 CheckoutWrite::Booked);
        QCOMPARE(lost, 1);
        QCOMPARE(stores->ledger().count(), 2);
        QCOMPARE(stores->timing().load().machines, (QList<StoredMachine>{machine("01号", "空闲")}));
    }

    void theChainShowsAnyChange_data()
    {
        QTest::addColumn<QByteArray>("change");
        QTest::addColumn<qint64>("lastGood");
        QTest::newRow("an entry edited")
            << QByteArray("UPDATE log SET details = '9' WHERE number = 3") << qint64(2);
        QTest::newRow("an entry deleted")
            << QByteArray("DELETE FROM log WHERE number = 2") << qint64(1);
        QTest::newRow("two entries swapped")
            << QByteArray("UPDATE log SET number = -number WHERE number IN (2, 3); "
                          "UPDATE log SET number = 5 - number WHERE number < 0")
            << qint64(1);
        QTest::newRow("the newest entries cut off")
            << QByteArray("DELETE FROM log WHERE number >= 4") << qint64(3);
    }

    void theChainShowsAnyChange()
    {
        QFETCH(QByteArray, change);
        QFETCH(qint64, lastGood);
        for (const char* action : {"上机", "续费", "换机"})
            stores->log(entry("2026-12-01 10:00:00", action, "1"));
        // The collection's own entry is the fourth, and the shift keeps its hash.
        QCOMPARE(stores->collect(QStringLiteral("李四"), at("2026-12-01 23:00:00")),
                 Collection::Collected);
        QVERIFY(stores->history().auditLog().checkChain().intact);
        alterClosed(historyPath(), change);
        const ChainCheck check = stores->history().auditLog().checkChain();
        QVERIFY(!check.intact);
        QCOMPARE(check.lastGoodEntry, lastGood);
    }

    // Days, weeks and months across a month's and a year's end; periods without takings
    // are listed with nothing; the records still in the ledger count with the archived.
    void theReportsAddUpByPeriod()
    {
        QVERIFY(stores->ledger().append(record("2025-12-29 10:00:00", "02号", 1.1, 1.1)));
        QVERIFY(stores->ledger().append(record("2025-12-31 23:59:59", "01号", 2.2, 2.0)));
        QCOMPARE(stores->collect(QStringLiteral("李四"), at("2026-01-01 00:10:00")),
                 Collection::Collected);
        QVERIFY(stores->ledger().append(
            record("2026-01-01 00:20:00", "01号", 0.1, 0.1, QStringLiteral("李四"))));
        QVERIFY(stores->ledger().append(record("2026-02-02 08:00:00", "03号", 4, 4)));
        const HistoryReports& reports = stores->history().reports();

        const QList<TakingsRow> days =
            reports.takings(QDate(2025, 12, 31), QDate(2026, 1, 2), TakingsGrouping::Day).value();
        QCOMPARE(days.size(), 3);
        QCOMPARE(days[0].start, QDate(2025, 12, 31));
        QCOMPARE(days[0].actualTotal.text(), QStringLiteral("2"));
        QCOMPARE(days[1].count, 1);
        QCOMPARE(days[2].count, 0);
        QCOMPARE(days[2].total.text(), QStringLiteral("0"));

        const QList<TakingsRow> weeks =
            reports.takings(QDate(2025, 12, 28), QDate(2026, 1, 11), TakingsGrouping::Week).value();
        QCOMPARE(weeks.size(), 3);
        QCOMPARE(weeks[0].start, QDate(2025, 12, 22));
        QCOMPARE(weeks[0].count, 0);
        QCOMPARE(weeks[1].start, QDate(2025, 12, 29));
        QCOMPARE(weeks[1].count, 3);
        QCOMPARE(weeks[1].total.text(), QStringLiteral("3.4"));
        QCOMPARE(weeks[2].count, 0);

        const QList<TakingsRow> months =
            reports.takings(QDate(2025, 12, 1), QDate(2026, 3, 31), TakingsGrouping::Month).value();
        QCOMPARE(months.size(), 4);
        QCOMPARE(months[0].start, QDate(2025, 12, 1));
        QCOMPARE(months[0].total.text(), QStringLiteral("3.3"));
        QCOMPARE(months[1].total.text(), QStringLiteral("0.1"));
        QCOMPARE(months[2].total.text(), QStringLiteral("4"));
        QCOMPARE(months[3].count, 0);

        const QList<TakingsRow> machines =
            reports.takingsByMachine(QDate(2025, 12, 1), QDate(2026, 3, 31)).value();
        QCOMPARE(machines.size(), 3);
        QCOMPARE(machines[0].label, QStringLiteral("03号"));
        QCOMPARE(machines[1].label, QStringLiteral("01号"));
        QCOMPARE(machines[1].actualTotal.text(), QStringLiteral("2.1"));
        const QList<TakingsRow> operators =
            reports.takingsByOperator(QDate(2025, 12, 1), QDate(2026, 3, 31)).value();
        QCOMPARE(operators.size(), 2);
        QCOMPARE(operators[0].label, QStringLiteral("张三"));
        QCOMPARE(operators[0].count, 3);
    }

    // A history file that is not there is made; one a collection used opens again with all
    // it holds.
    // While the café belongs to a chain, each fact for its head office goes into the outbox
    // in the commit that makes it, in the order made; a change refused leaves no fact, and a
    // history made before the outbox existed gains it when opened.
    void factsForTheHeadOfficeCommitWithThem()
    {
        Outbox& outbox = stores->history().outbox();
        QCOMPARE(stores->bookCheckout(record("2026-12-01 09:00:00", "01号", 1, 1),
                                      {machine("01号", "空闲")},
                                      entry("2026-12-01 09:00:00", "下机")),
                 CheckoutWrite::Booked);
        QCOMPARE(outbox.pendingCount(), 0); // a café on its own queues nothing

        // A history of that time holds no version either.
        alterClosed(historyPath(), "DROP TABLE outbox; PRAGMA user_version = 0");
        outbox.setQueueing(true);
        QCOMPARE(stores->bookCheckout(record("2026-12-01 10:00:00", "03号", 2.5, 0.1),
                                      {machine("03号", "空闲")},
                                      entry("2026-12-01 10:00:00", "下机")),
                 CheckoutWrite::Booked);
        stores->log(entry("2026-12-01 11:00:00", "设置"));
        Shift shift;
        QCOMPARE(stores->collect(QStringLiteral("李四"), at("2026-12-01 12:00:00"), &shift),
                 Collection::Collected);

        const QList<OutgoingFact> facts = outbox.oldest(100).value();
        using Kind = OutgoingFact::Kind;
        QList<Kind> kinds;
        QSet<QByteArray> ids;
        for (const OutgoingFact& fact : facts) {
            kinds.append(fact.kind);
            QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$"))
                        .match(QString::fromLatin1(fact.id))
                        .hasMatch());
            ids.insert(fact.id);
        }
        QCOMPARE(kinds,
                 (QList<Kind>{Kind::Entry, Kind::Record, Kind::Entry, Kind::Entry, Kind::Shift}));
        QCOMPARE(ids.size(), facts.size());
        const OutgoingFact& checkout = facts[1];
        QCOMPARE(checkout.time, at("2026-12-01 10:00:00"));
        QCOMPARE(checkout.machine, QStringLiteral("03号"));
        QCOMPARE(checkout.amount, QStringLiteral("2.5"));
        QCOMPARE(checkout.actual, QStringLiteral("0.1"));
        QCOMPARE(checkout.label, QStringLiteral("按实收"));
        const OutgoingFact& logged = facts[2];
        QCOMPARE(logged.label, QStringLiteral("设置"));
        QCOMPARE(logged.number, allEntries()[1].number);
        const OutgoingFact& collected = facts[4];
        QCOMPARE(collected.number, shift.number);
        QCOMPARE(collected.count, 2);
        QCOMPARE(collected.amount, QStringLiteral("3.5"));
        QCOMPARE(collected.actual, QStringLiteral("1.1"));
        QCOMPARE(collected.since, at("2026-12-01 09:00:00"));
        QCOMPARE(collected.operatorName, QStringLiteral("李四"));

        alterClosed(path(Ledger::fileName()), "CREATE TRIGGER refuse BEFORE INSERT ON records "
                                              "BEGIN SELECT RAISE(ABORT, 'refused'); END");
        QCOMPARE(stores->bookCheckout(record("2026-12-01 13:00:00", "03号", 2, 2),
                                      {machine("03号", "空闲")},
                                      entry("2026-12-01 13:00:00", "下机")),
                 CheckoutWrite::LedgerRefused);
        QCOMPARE(outbox.pendingCount(), facts.size());

        QVERIFY(outbox.remove(facts[2].sequence));
        QCOMPARE(outbox.oldest(100).value(), facts.mid(3));
    }

    // An entry's fact carries the hash of the entry before it, for the head office to see
    // whether the log it holds is whole. An outbox made before that was kept gains the
    // column when opened; what waited in it goes without.
    void anEntrysFactCarriesTheHashBeforeIt()
    {
        Outbox& outbox = stores->history().outbox();
        outbox.setQueueing(true);
        stores->log(entry("2026-12-01 09:00:00", "上机"));
        stores->log(entry("2026-12-01 09:10:00", "续费"));
        QList<OutgoingFact> facts = outbox.oldest(100).value();
        QCOMPARE(facts.size(), 2);
        QCOMPARE(facts[0].previous, QByteArray(64, '0'));
        QCOMPARE(facts[1].previous, facts[0].hash);

        alterClosed(historyPath(),
                    "CREATE TABLE waiting AS SELECT sequence, kind, id, time, since, number, "
                    "count, machine, operator, amount, actual, label, details, hash FROM outbox; "
                    "DROP TABLE outbox; CREATE TABLE outbox(sequence INTEGER PRIMARY KEY "
                    "AUTOINCREMENT, kind INTEGER NOT NULL, id TEXT NOT NULL, time TEXT, since "
                    "TEXT, number INTEGER, count INTEGER, machine TEXT, operator TEXT, amount "
                    "TEXT, actual TEXT, label TEXT, details TEXT, hash TEXT); INSERT INTO outbox "
                    "SELECT * FROM waiting; DROP TABLE waiting; PRAGMA user_version = 0");
        stores->log(entry("2026-12-01 09:20:00", "换机"));
        const QList<OutgoingFact> now = outbox.oldest(100).value();
        QCOMPARE(now.size(), 3);
        for (OutgoingFact& fact : facts)
            fact.previous.clear();
        QCOMPARE(now.mid(0, 2), facts);
        QCOMPARE(now[2].previous, facts[1].hash);
        QCOMPARE(now[2].number, 3);
    }

    // The log goes on past the numbers its head office holds, where its newest entries were
    // cut off: no number is given twice, and the chain holds across the jump, each entry
    // carrying the hash of the one written before it.
    void theNumbersGoOnPastTheHeadOffices()
    {
        for (const char* action : {"上机", "续费", "换机"})
            stores->log(entry("2026-12-01 10:00:00", action));
        stores->history().auditLog().continueNumberingAfter(7);
        stores->history().auditLog().continueNumberingAfter(5); // never back
        stores->log(entry("2026-12-01 10:05:00", "下机"));
        stores->log(entry("2026-12-01 10:06:00", "上机"));
        QList<qint64> numbers;
        for (const LoggedEntry& logged : allEntries())
            numbers.prepend(logged.number);
        QCOMPARE(numbers, (QList<qint64>{1, 2, 3, 8, 9}));
        QVERIFY(stores->history().auditLog().checkChain().intact);
        QCOMPARE(stores->history().auditLog().entryCount(2, 8), 3);
        QCOMPARE(stores->history().auditLog().entryHash(5), QByteArray());

        // Taking the entry before the jump away still shows.
        alterClosed(historyPath(), "DELETE FROM log WHERE number = 3");
        const ChainCheck check = stores->history().auditLog().checkChain();
        QVERIFY(!check.intact);
        QCOMPARE(check.lastGoodEntry, 2);
    }

    // The record facts waiting in the outbox, in the order queued.
    [[nodiscard]] QList<OutgoingFact> recordFacts() const
    {
        QList<OutgoingFact> records;
        const QList<OutgoingFact> all = stores->history().outbox().oldest(1000).value();
        for (const OutgoingFact& fact : all) {
            if (fact.kind == OutgoingFact::Kind::Record)
                records.append(fact);
        }
        return records;
    }

    // A history that fails once is given up, and the check-outs go on without it; once it
    // is back, every record the ledger holds has its fact, once, under the record's own
    // identity, so that a history made anew queues the same facts again, never others.
    void aRecordBookedWithoutTheHistoryGetsItsFact()
    {
        Outbox& outbox = stores->history().outbox();
        outbox.setQueueing(true);
        const QList<LedgerRecord> booked{record("2026-12-01 09:00:00", "01号", 1, 1),
                                         record("2026-12-01 10:00:00", "02号", 2.5, 2),
                                         record("2026-12-01 11:00:00", "03号", 3, 0.1)};
        QCOMPARE(stores->bookCheckout(booked[0], {machine("01号", "空闲")},
                                      entry("2026-12-01 09:00:00", "下机")),
                 CheckoutWrite::Booked);
        alterClosed(historyPath(), "CREATE TRIGGER refuse BEFORE INSERT ON log "
                                   "BEGIN SELECT RAISE(ABORT, 'refused'); END");
        QCOMPARE(stores->bookCheckout(booked[1], {machine("02号", "空闲")},
                                      entry("2026-12-01 10:00:00", "下机")),
                 CheckoutWrite::Booked);
        QCOMPARE(lost, 1);
        QCOMPARE(stores->bookCheckout(booked[2], {machine("03号", "空闲")}), CheckoutWrite::Booked);
        QCOMPARE(stores->ledger().count(), 3);

        alterClosed(historyPath(), "DROP TRIGGER refuse");
        const auto expected = [&booked] {
            QList<OutgoingFact> facts;
            for (int i = 0; i < booked.size(); ++i) {
                const QByteArray date = booked[i].date.toString(u"yyyy-MM-dd HH:mm:ss").toUtf8();
                OutgoingFact fact = OutgoingFact::ofRecord(
                    booked[i], RecordFacts::idOf(i + 1, date, booked[i].machine.toUtf8()));
                fact.sequence = 0;
                facts.append(fact);
            }
            return facts;
        }();
        const auto unsequenced = [](QList<OutgoingFact> facts) {
            for (OutgoingFact& fact : facts)
                fact.sequence = 0;
            return facts;
        };
        QCOMPARE(unsequenced(recordFacts()), expected);

        // Caught up again, at the next start or as the sending starts again, nothing is added.
        outbox.setQueueing(false);
        outbox.setQueueing(true);
        stores->closeAll();
        openAll();
        QCOMPARE(unsequenced(recordFacts()), expected);

        // A history made anew knows of no fact: each record is queued again as the same fact.
        stores->closeAll();
        QVERIFY(QFile::remove(historyPath()));
        openAll();
        QCOMPARE(unsequenced(recordFacts()), expected);
        QCOMPARE(stores->collect(QStringLiteral("李四"), at("2026-12-01 23:00:00")),
                 Collection::Collected);
        QCOMPARE(unsequenced(recordFacts()), expected);
    }

    // No record leaves the ledger before its fact is queued: a collection whose history
    // cannot take the facts of the records it lacks collects nothing. A café on its own
    // queues none, then or later.
    void aCollectionQueuesTheFactsItLacksFirst()
    {
        QVERIFY(stores->ledger().append(record("2026-12-01 10:00:00", "01号", 5, 5)));
        Outbox& outbox = stores->history().outbox();
        QCOMPARE(stores->collect(QStringLiteral("李四"), at("2026-12-01 23:00:00")),
                 Collection::Collected);
        outbox.setQueueing(true);
        QCOMPARE(outbox.pendingCount(), 0);

        QVERIFY(stores->ledger().append(record("2026-12-02 10:00:00", "02号", 6, 6)));
        alterClosed(historyPath(), "CREATE TRIGGER refuse BEFORE INSERT ON outbox "
                                   "WHEN NEW.kind = 1 BEGIN SELECT RAISE(ABORT, 'refused'); END");
        FailedWrite failed;
        QCOMPARE(
            stores->collect(QStringLiteral("李四"), at("2026-12-02 23:00:00"), nullptr, &failed),
            Collection::Failed);
        QCOMPARE(failed.file, FailedWrite::File::History);
        QCOMPARE(failed.path, historyPath());
        QCOMPARE(stores->ledger().count(), 1);
        QVERIFY(recordFacts().isEmpty());

        alterClosed(historyPath(), "DROP TRIGGER refuse");
        QCOMPARE(stores->collect(QStringLiteral("李四"), at("2026-12-02 23:00:00")),
                 Collection::Collected);
        const QList<OutgoingFact> facts = outbox.oldest(100).value();
        QCOMPARE(facts.size(), 3);
        QCOMPARE(facts[0].kind, OutgoingFact::Kind::Record);
        QCOMPARE(facts[0].machine, QStringLiteral("02号"));
        QCOMPARE(facts[1].kind, OutgoingFact::Kind::Entry);
        QCOMPARE(facts[2].kind, OutgoingFact::Kind::Shift);
    }

    // A history made before records had facts of their own takes every record its ledger
    // holds as sent: sent again under its own identity it would count twice at the head
    // office. The records booked from then on have their facts as they are booked.
    void anOlderHistoryTakesTheLedgerAsSent()
    {
        QVERIFY(stores->ledger().append(record("2026-12-01 10:00:00", "01号", 5, 5)));
        alterClosed(historyPath(), "DROP TABLE record_facts; PRAGMA user_version = 0");
        Outbox& outbox = stores->history().outbox();
        outbox.setQueueing(true);
        QCOMPARE(outbox.pendingCount(), 0);
        QCOMPARE(stores->bookCheckout(record("2026-12-01 11:00:00", "02号", 6, 6),
                                      {machine("02号", "空闲")}),
                 CheckoutWrite::Booked);
        QCOMPARE(recordFacts().size(), 1);
        QCOMPARE(recordFacts()[0].machine, QStringLiteral("02号"));
        stores->closeAll();
        openAll();
        QCOMPARE(recordFacts().size(), 1);
    }

    void theHistoryOutlivesARestart()
    {
        QVERIFY(stores->ledger().append(record("2026-12-01 10:00:00", "01号", 5, 5)));
        QCOMPARE(stores->collect(QStringLiteral("李四"), at("2026-12-01 23:00:00")),
                 Collection::Collected);
        stores->closeAll();
        openAll();
        QCOMPARE(stores->history().reports().shifts(QDate(2026, 12, 1), QDate(2026, 12, 1))->size(),
                 1);
        QVERIFY(stores->history().auditLog().checkChain().intact);
    }
};

QTEST_GUILESS_MAIN(TestHistory)
#include "tst_history.moc"
