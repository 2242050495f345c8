// A branch's counter that the kill test ends with SIGKILL while it sends: it books a few
// check-outs, then sends its outbox to the head office in small batches, and stays until
// killed; with "finish" it ends once every fact is sent.
//   headoffice_kill_child <folder> <first> <count> <branch> <connection> [finish]
#include "BranchCounter.h"
#include "headoffice/HeadOfficeLink.h"

#include <QCoreApplication>
#include <cstdio>

using namespace quorvel;

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 6)
        return 2;
    test::BranchCounter counter(arguments[1]);
    if (!counter.open() || !counter.book(arguments[2].toInt(), arguments[3].toInt()))
        return 3;
    std::puts("booked");
    std::fflush(stdout);
    const bool finish = arguments.size() > 6 && arguments[6] == u"finish";
    SenderTiming timing;
    timing.firstRetry = std::chrono::milliseconds(50);
    timing.longestRetry = std::chrono::milliseconds(500);
    HeadOfficeLink link(counter.outbox(), HeadOfficeSettings{arguments[4], arguments[5]}, timing,
                        5);
    QObject::connect(&link, &HeadOfficeLink::statusChanged, [&](const HeadOfficeStatus& status) {
        if (finish && status.state == HeadOfficeStatus::State::Synced)
            application.quit();
    });
    link.start();
    if (finish && link.status().state == HeadOfficeStatus::State::Synced)
        return 0;
    return application.exec();
}
