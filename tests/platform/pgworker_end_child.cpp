// A program that ends while its worker waits, its TLS connection to the server made: the
// network falls silent in a statement ("silent"), or the next connection waits for a name's
// resolver that says nothing ("lookup"). The worker goes with main(); what the program
// leaves running then ends only after OpenSSL's own clean-up at the program's end, which is
// when a thread's OpenSSL state, still held, is lost for good: the sanitizer build's leak
// check finds it.
//   pgworker_end_child <silent|lookup> <server port> <connection, %1 for the port>
#include "HeldNameLookup.h"
#include "Patience.h"
#include "StallingProxy.h"
#include "platform/PgWorker.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <tuple>

using namespace quorvel;
namespace HeldNameLookup = quorvel::test::HeldNameLookup;

namespace {

// The threads of the program, main() among them.
qsizetype threadCount()
{
    return QDir(QStringLiteral("/proc/self/task"))
        .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
        .size();
}

// At the program's end, after OpenSSL's clean-up: the lookups still held end, and so does
// every thread still there.
void endTheRest()
{
    HeldNameLookup::release();
    if (!QTest::qWaitFor([] { return threadCount() == 1; }, test::PatienceMs)) {
        std::fputs("a thread did not end\n", stderr);
        std::_Exit(4);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Before OpenSSL's own, so that it runs after it.
    std::atexit(endTheRest);
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 4)
        return 2;
    const bool silent = arguments[1] == u"silent";
    test::StallingProxy network(arguments[2].toInt());
    if (!network.isListening())
        return 3;
    const QByteArray connection = arguments[3].arg(network.port()).toUtf8();
    const auto connected = std::make_shared<std::atomic<bool>>(false);
    const auto tried = std::make_shared<std::atomic<bool>>(false);
    const auto waiting = std::make_shared<std::atomic<bool>>(false);
    const auto patience = std::chrono::milliseconds(4 * test::PatienceMs);
    const auto waitFor = [](const auto& condition) {
        return QTest::qWaitFor(condition, test::PatienceMs);
    };

    PgWorker worker(QStringLiteral("ending"));
    worker.start();
    worker.post([=](PgConnection& pg) {
        *connected = pg.connect(connection, patience, PgWorker::interruption()) &&
                     pg.exec("SELECT 1", patience, PgWorker::interruption()).ok();
        if (!*connected)
            std::fprintf(stderr, "%s\n", qPrintable(pg.error()));
        *tried = true;
    });
    if (!waitFor([&] { return tried->load(); }) || !*connected)
        return 5;
    if (silent)
        network.stall();
    worker.post([=](PgConnection& pg) {
        *waiting = true;
        if (silent)
            std::ignore = pg.exec("SELECT 1", patience, PgWorker::interruption());
        else
            std::ignore =
                pg.connect("host=" + QByteArray(HeldNameLookup::Held) + " port=1 sslmode=disable",
                           patience, PgWorker::interruption());
    });
    if (!waitFor([&] { return waiting->load(); }))
        return 6;
    if (!silent && !waitFor([] { return HeldNameLookup::waiting() == 1; }))
        return 7;
    return 0;
}
