#pragma once

#include "Patience.h"

#include <QProcess>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace quorvel::test {

// A daemon a test runs as its child, in a session and process group of its own. The whole
// group is ended when the object goes (SIGTERM, then SIGKILL if it lingers), and the kernel
// kills the daemon should the test die first, so that none outlives the test.
class DaemonProcess
{
public:
    DaemonProcess()
    {
        process_.setChildProcessModifier([] {
            ::setsid();
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            // Not holding open a pipe of whoever started the test (ctest waits for those).
            ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        });
    }
    ~DaemonProcess() { stop(); }
    DaemonProcess(const DaemonProcess&) = delete;
    DaemonProcess& operator=(const DaemonProcess&) = delete;

    [[nodiscard]] QProcess& process() { return process_; }

    void stop()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        const auto group = static_cast<pid_t>(process_.processId());
        ::kill(-group, SIGTERM);
        if (!process_.waitForFinished(PatienceMs)) {
            ::kill(-group, SIGKILL);
            process_.waitForFinished(PatienceMs);
        }
    }

private:
    QProcess process_;
};

} // namespace quorvel::test
