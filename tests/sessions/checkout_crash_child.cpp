// Starts and checks out sessions on a four-machine café, again and again, until it is
// killed. Session n carries "s<n>" as its remark while it runs and as the operator of its
// ledger record once it is booked. After each commit it prints "started n" or "booked n".
// The ledger is opened to commit with the timing database, as the program opens them.
//
// With "declined" the operator has declined the timing database: the sessions live in
// memory, and each check-out books its record with its log entry and its fact for a
// chain's head office (the history is kept, the outbox queueing), "s<n>" the operator of
// all three.
// Usage: checkout_crash_child <program dir> [declined]

#include "sessions/LedgerRecord.h"
#include "sessions/MachineTable.h"
#include "sessions/MachineTableModel.h"
#include "storage/RecordStores.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

using namespace quorvel;

namespace {

constexpr int Machines = 4;

void report(const char* what, int serial)
{
    std::printf("%s %d\n", what, serial);
    std::fflush(stdout);
}

int fail(const char* what, const RecordStores& stores)
{
    std::fprintf(stderr, "%s: %s\n", what, qPrintable(stores.lastError()));
    return 1;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const bool declined = argc == 3 && qstrcmp(argv[2], "declined") == 0;
    if (argc != 2 && !declined) {
        std::fputs("usage: checkout_crash_child <program dir> [declined]\n", stderr);
        return 2;
    }
    const QString dir = QFile::decodeName(argv[1]);
    RecordStores stores;
    if (declined)
        stores.declineTiming();
    else if (!stores.openTiming(dir + u'/' + TimingTable::fileName(), {}))
        return fail("timing database", stores);
    if (!stores.openLedger(dir + u'/' + Ledger::fileName(), {}))
        return fail("ledger", stores);
    if (declined) {
        if (!stores.openHistory(dir + u'/' + History::fileName(), {}))
            return fail("history", stores);
        stores.history().outbox().setQueueing(true);
    }

    MachineTableModel table;
    RestoreMachineTable(table, stores.timing(), Machines);
    // Go on after the highest serial on file.
    int serial = 0;
    for (const MachineRow& row : table.rows())
        serial = std::max(serial, row.remark.mid(1).toInt());
    if (!stores.ledger().readAll([&](const Ledger::Row& record) {
            serial = std::max(
                serial, QString::fromUtf8(record.operatorName().toByteArray()).mid(1).toInt());
        }))
        return fail("ledger", stores);
    // Sessions left running by the last kill are checked out first.
    QList<int> running;
    for (int row = 0; row < Machines; ++row) {
        if (table.row(row).state != SessionState::Idle)
            running.append(row);
    }
    std::puts("ready");
    std::fflush(stdout);

    for (int turn = 0;; ++turn) {
        int row = turn % Machines;
        if (!running.isEmpty()) {
            row = running.takeFirst();
        } else {
            const QString tag = u's' + QString::number(++serial);
            table.setCell(row, MachineColumn::State, SessionState::Timed);
            table.setCell(row, MachineColumn::StartTime, QStringLiteral("09:05"));
            table.setCell(row, MachineColumn::StartDate, QStringLiteral("20040307"));
            table.setCell(row, MachineColumn::Elapsed, QStringLiteral("0:00"));
            table.setCell(row, MachineColumn::Amount, QStringLiteral("0"));
            table.setCell(row, MachineColumn::Remark, tag);
            // A declined table keeps the session in memory, where a kill ends it.
            if (!declined) {
                if (!SaveMachineTable(table, stores.timing()))
                    return fail("start", stores);
                report("started", serial);
            }
        }
        LedgerRecord record;
        record.date = QDateTime(QDate(2004, 3, 7), QTime(10, 5));
        record.operatorName = table.row(row).remark;
        record.machine = table.row(row).machine;
        record.amount = StoredMoney::of(2);
        record.actualCharge = StoredMoney::of(2);
        record.chargeWay = QStringLiteral("按金额");
        const AuditEntry entry{record.date, record.operatorName, QStringLiteral("下机"),
                               record.machine, QStringLiteral("应收2元")};
        if (BookCheckout(table, stores, row, record,
                         declined ? std::optional(entry) : std::nullopt) != CheckoutWrite::Booked)
            return fail("check-out", stores);
        if (declined && !stores.history().isOpen())
            return fail("history given up", stores);
        report("booked", record.operatorName.mid(1).toInt());
    }
}
