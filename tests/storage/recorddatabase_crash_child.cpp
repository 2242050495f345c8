// Saves a 99-machine timing table again and again, each time with the next generation
// ("g1", "g2", …) in every field, one save per generation, until it is killed. After each
// commit it prints "committed <generation>", so that the test can tell what must be in the
// file.
// Usage: recorddatabase_crash_child <file> <pass phrase>

#include "storage/RecordStores.h"

#include <QFile>
#include <cstdio>

using namespace quorvel;

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fputs("usage: recorddatabase_crash_child <file> <pass phrase>\n", stderr);
        return 2;
    }
    RecordStores stores;
    if (!stores.openTiming(QFile::decodeName(argv[1]), QByteArray(argv[2]))) {
        std::fprintf(stderr, "open failed: %s\n", qPrintable(stores.lastError()));
        return 1;
    }
    QList<StoredMachine> machines = stores.timing().load().machines;
    if (machines.isEmpty()) {
        std::fputs("no machines on file\n", stderr);
        return 1;
    }
    // Go on from the generation on file, so that the test can see time move forward.
    int generation = machines.first().machine.mid(1).toInt();
    std::puts("ready");
    std::fflush(stdout);

    for (;;) {
        const QString value = u'g' + QString::number(++generation);
        for (StoredMachine& machine : machines)
            machine = {value, value, value, value, value, value, value, value, value};
        if (!stores.timing().save(machines)) {
            std::fprintf(stderr, "save failed: %s\n", qPrintable(stores.lastError()));
            return 1;
        }
        std::printf("committed %d\n", generation);
        std::fflush(stdout);
    }
}
