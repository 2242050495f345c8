// Books check-outs and collects them, again and again, on a café's three files opened as
// the program opens them (the ledger and the history inside the timing file's connection),
// until it is killed. Record n carries "s<n>" as its operator and the same as its log
// entry's details; its amounts follow from n (see the test). After each commit it prints
// "booked n" or "collected <shift>".
//
// It stops before the chosen change to a file and waits there to be killed: every change
// SQLite makes to the files (a write, a truncation, a sync, a deletion) is counted, either
// all of them or only those inside a collection, and before the one numbered <pause at> it
// prints "paused" and waits. A kill then leaves the files exactly as the changes before it
// made them, the same in every replay of the same arguments.
//
// Usage: collection_crash_child <program dir> <first serial> <seed> all|collections <pause at>

#include "PausingVfs.h"
#include "TestKeyLimits.h"
#include "storage/RecordStores.h"

#include <QFile>
#include <QRandomGenerator>
#include <cstdio>

using namespace quorvel;
using namespace Qt::StringLiterals;

namespace {

void report(const char* what, qint64 number)
{
    std::printf("%s %lld\n", what, static_cast<long long>(number));
    std::fflush(stdout);
}

int fail(const char* what, const RecordStores& stores)
{
    std::fprintf(stderr, "%s: %s\n", what, qPrintable(stores.lastError()));
    return 1;
}

// The times follow the serials: a minute apart, so that every run replays the same files.
QDateTime timeOf(qint64 serial)
{
    return QDateTime(QDate(2024, 1, 1), QTime(8, 0)).addSecs(serial * 60);
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 6 || (qstrcmp(argv[4], "all") != 0 && qstrcmp(argv[4], "collections") != 0)) {
        std::fputs("usage: collection_crash_child <program dir> <first serial> <seed> "
                   "all|collections <pause at>\n",
                   stderr);
        return 2;
    }
    const QString dir = QFile::decodeName(argv[1]);
    qint64 serial = QByteArray(argv[2]).toLongLong() - 1;
    QRandomGenerator random(QByteArray(argv[3]).toUInt());
    const bool onlyInCollections = qstrcmp(argv[4], "collections") == 0;
    test::PausingVfs vfs(QByteArray(argv[5]).toLongLong());
    if (!vfs.install()) {
        std::fputs("cannot install the file system\n", stderr);
        return 1;
    }

    RecordStores stores(test::QuickDatabaseKeyIterations);
    if (!stores.openTiming(dir + u'/' + TimingTable::fileName(), test::TestPassPhrase))
        return fail("timing database", stores);
    if (!stores.openLedger(dir + u'/' + Ledger::fileName(), test::TestPassPhrase))
        return fail("ledger", stores);
    if (!stores.openHistory(dir + u'/' + History::fileName(), test::TestPassPhrase))
        return fail("history", stores);
    // Counting starts once the files are open: their opening is the test's own.
    vfs.setCounting(!onlyInCollections);

    const QList<StoredMachine> idle{{u"01号"_s, u"空闲"_s, {}, {}, {}, {}, {}, {}, {}}};
    for (;;) {
        for (int booking = random.bounded(7); booking > 0; --booking) {
            ++serial;
            const QString tag = u's' + QString::number(serial);
            // Amounts in tenths and halves of a yuan, as the test computes them.
            const LedgerRecord record{timeOf(serial),
                                      tag,
                                      u"01号"_s,
                                      StoredMoney::of(static_cast<double>(serial % 97 + 1) / 10),
                                      StoredMoney::of(static_cast<double>(serial % 13 + 1) / 2),
                                      u"按实收"_s};
            const AuditEntry entry{timeOf(serial), u"张三"_s, u"下机"_s, u"01号"_s, tag};
            if (stores.bookCheckout(record, idle, entry) != CheckoutWrite::Booked)
                return fail("check-out", stores);
            report("booked", serial);
        }
        Shift shift;
        if (onlyInCollections)
            vfs.setCounting(true);
        const Collection collected = stores.collect(u"李四"_s, timeOf(serial).addSecs(30), &shift);
        if (onlyInCollections)
            vfs.setCounting(false);
        if (collected != Collection::Collected)
            return fail("collection", stores);
        report("collected", shift.number);
    }
}
