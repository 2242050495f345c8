// Fills a program directory's history with a month of a busy café's takings, one shift a
// day, for the screenshots of the history window. Run on a directory the program has not
// yet opened: it makes the ledger and the history there under the build's pass phrase.
//   quorvel_demo_history <program directory> [last day, yyyy-MM-dd; today if none]
#include "platform/BuildSettings.h"
#include "platform/ProgramFilePath.h"
#include "storage/RecordStores.h"

#include <QCoreApplication>
#include <QDate>
#include <QStringList>
#include <cstdio>

using namespace quorvel;

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2) {
        std::fputs("usage: quorvel_demo_history <program directory> [yyyy-MM-dd]\n", stderr);
        return 2;
    }
    const QString dir = arguments.at(1);
    const QDate last = arguments.size() > 2 ? QDate::fromString(arguments.at(2), u"yyyy-MM-dd")
                                            : QDate::currentDate();
    const QByteArray passPhrase = BuildSettings::current().UserFilePassPhrase;
    RecordStores stores;
    const QString ledger = ProgramFilePath(dir, Ledger::fileName());
    if (!last.isValid() || !stores.createLedger(ledger, passPhrase) ||
        !stores.openLedger(ledger, passPhrase) ||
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
    return 0;
}
