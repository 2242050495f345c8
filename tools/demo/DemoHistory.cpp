// Fills a program directory with a busy café's day for the screenshots: a month of
// takings collected once a day into the history (up to yesterday), today's records not yet
// collected, and sessions running for a few hours on some machines. Run on a directory the
// program has not yet opened: it makes the three databases there under the build's pass
// phrase.
//   quorvel_demo_history <program directory>
#include "platform/BuildSettings.h"
#include "platform/ProgramFilePath.h"
#include "storage/RecordStores.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QStringList>
#include <algorithm>
#include <cstdio>

using namespace quorvel;

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        std::fputs("usage: quorvel_demo_history <program directory>\n", stderr);
        return 2;
    }
    const QString dir = arguments.at(1);
    const QDateTime now = QDateTime::currentDateTime();
    const QDate last = now.date().addDays(-1);
    const QByteArray passPhrase = BuildSettings::current().UserFilePassPhrase;
    RecordStores stores;
    const QString timing = ProgramFilePath(dir, TimingTable::fileName());
    const QString ledger = ProgramFilePath(dir, Ledger::fileName());
    if (!stores.createTiming(timing, passPhrase) || !stores.openTiming(timing, passPhrase) ||
        !stores.createLedger(ledger, passPhrase) || !stores.openLedger(ledger, passPhrase) ||
        !stores.openHistory(ProgramFilePath(dir, History::fileName()), passPhrase)) {
        std::fprintf(stderr, "quorvel_demo_history: %s\n", qPrintable(stores.lastError()));
        return 1;
    }
    const QStringList operators{QStringLiteral("老板"), QStringLiteral("小王")};
    // A quiet start of the week, a busy weekend; the same figures on every run.
    unsigned seed = 7;
    for (QDate day = last.addDays(-29); day <= last; day = day.addDays(1)) {
        const int sessions = 25 + (day.dayOfWeek() >= 6 ? 30 : 0) + static_cast<int>(seed % 15);
        for (int i = 0; i < sessions; ++i) {
            seed = seed * 1103515245U + 12345U;
            const double hours = 1 + static_cast<double>((seed >> 8) % 8) / 2;
            const QDateTime at(day, QTime(9 + (i * 14) / sessions, static_cast<int>(seed % 60)));
            const QString machine =
                QString::number((seed >> 4) % 20 + 1).rightJustified(2, u'0') + u'号';
            const LedgerRecord record{at,
                                      operators.at(at.time().hour() < 16 ? 0 : 1),
                                      machine,
                                      StoredMoney::of(hours * 2),
                                      StoredMoney::of(hours * 2),
                                      QStringLiteral("按金额")};
            if (!stores.ledger().append(record)) {
                std::fprintf(stderr, "quorvel_demo_history: %s\n", qPrintable(stores.lastError()));
                return 1;
            }
        }
        if (stores.collect(operators.at(1), QDateTime(day, QTime(23, 30))) !=
            Collection::Collected) {
            std::fprintf(stderr, "quorvel_demo_history: %s\n", qPrintable(stores.lastError()));
            return 1;
        }
    }
    // Today so far: a record every quarter of an hour, back to midnight at most.
    const int today = std::min<qint64>(30, QDateTime(now.date(), QTime(0, 0)).secsTo(now) / 900);
    for (int i = today; i >= 1; --i) {
        seed = seed * 1103515245U + 12345U;
        const double hours = 1 + static_cast<double>((seed >> 8) % 6) / 2;
        const LedgerRecord record{now.addSecs(-900LL * i),
                                  operators.at(0),
                                  QString::number((seed >> 4) % 20 + 1).rightJustified(2, u'0') +
                                      u'号',
                                  StoredMoney::of(hours * 2),
                                  StoredMoney::of(hours * 2),
                                  QStringLiteral("按金额")};
        if (!stores.ledger().append(record)) {
            std::fprintf(stderr, "quorvel_demo_history: %s\n", qPrintable(stores.lastError()));
            return 1;
        }
    }
    // Timed sessions that began some hours ago on a few machines; the program's tick works
    // out their time and money. The screenshots start more on machines 01, 03, 05 and 08.
    QList<StoredMachine> machines;
    for (int number = 1; number <= 20; ++number) {
        const QString label = QString::number(number).rightJustified(2, u'0') + u'号';
        // Minutes since the start of machines 02, 04, 07, 10 and 12.
        const int minutesAgo = QList<int>{0, 0, 145, 0, 97, 0, 0, 212, 0, 0, 38, 0, 71}.value(number);
        if (minutesAgo == 0) {
            machines.append({label, QStringLiteral("未知"), {}, {}, {}, {}, {}, {}, {}});
            continue;
        }
        const QDateTime start = now.addSecs(-60LL * minutesAgo);
        machines.append({label, QStringLiteral("计时"), start.toString(u"HH:mm"),
                         QStringLiteral("0:00"), QStringLiteral("0"), {}, {},
                         start.toString(u"yyyyMMdd"), {}});
    }
    if (!stores.timing().replace(machines)) {
        std::fprintf(stderr, "quorvel_demo_history: %s\n", qPrintable(stores.lastError()));
        return 1;
    }
    return 0;
}
