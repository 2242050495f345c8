// Moves a data folder to a new pass phrase and stops on the way, waiting there to be
// killed; or moves it to the end and says how far it went.
//
// Every change the move makes to the files is counted: those SQLite makes (a write, a
// truncation, a sync, a deletion) and the steps the move reports itself (PassPhraseMove::
// Step). Before the chosen one it prints "paused" and waits: "step <number> <file>" stops
// at that step of that file ("-" for none), "change <n>" before the n-th change counted.
// A kill then leaves the files exactly as the changes before it made them, the same in
// every replay. "run" stops nowhere and prints "changes <count>" at the end.
// Printed at the end: "done", or "failed <file>".
//
// Usage: passphrasemove_crash_child <data dir> <old phrase> <new phrase>
//            run | step <number> <file> | change <n>

#include "PausingVfs.h"
#include "TestKeyLimits.h"
#include "storage/PassPhraseMove.h"

#include <QFile>
#include <cstdio>

using namespace quorvel;

int main(int argc, char* argv[])
{
    const QByteArray mode = argc > 4 ? QByteArray(argv[4]) : QByteArray();
    if (!((argc == 5 && mode == "run") || (argc == 7 && mode == "step") ||
          (argc == 6 && mode == "change"))) {
        std::fputs("usage: passphrasemove_crash_child <data dir> <old phrase> <new phrase> "
                   "run | step <number> <file> | change <n>\n",
                   stderr);
        return 2;
    }
    const qint64 pauseAt = mode == "change" ? QByteArray(argv[5]).toLongLong() : 0;
    test::PausingVfs vfs(pauseAt);
    if (!vfs.install()) {
        std::fputs("cannot install the file system\n", stderr);
        return 1;
    }

    PassPhraseMove move(QFile::decodeName(argv[1]), QByteArray(argv[2]), QByteArray(argv[3]),
                        test::QuickDatabaseKeyIterations);
    const int pauseStep = mode == "step" ? QByteArray(argv[5]).toInt() : -1;
    const QString pauseFile =
        mode == "step" && qstrcmp(argv[6], "-") != 0 ? QFile::decodeName(argv[6]) : QString();
    move.setStepHook([&](PassPhraseMove::Step step, const QString& file) {
        if (static_cast<int>(step) == pauseStep && file == pauseFile)
            test::PausingVfs::pause();
        vfs.change();
    });
    vfs.setCounting(true);
    const PassPhraseMove::Result result = move.run();
    vfs.setCounting(false);

    std::printf("changes %lld\n", static_cast<long long>(vfs.changes()));
    if (result.done()) {
        std::puts("done");
        return 0;
    }
    std::printf("failed %s\n", qPrintable(result.fileName));
    std::fprintf(stderr, "%s\n", qPrintable(result.detail));
    return 1;
}
