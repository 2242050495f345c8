#include "ProgramExit.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace quorvel {

void QtProgramExit::end(int exitCode)
{
    // Queued, so that a call before the event loop runs still ends the program.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [exitCode] { QCoreApplication::exit(exitCode); },
        Qt::QueuedConnection);
}

} // namespace quorvel
