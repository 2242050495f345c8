#include "WindowManagerDisplay.h"

#include "Patience.h"
#include "platform/FileDescriptor.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QList>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace quorvel::test {
namespace {

// Starts `command` with the environment plus `extra`, its output appended to `log`, and
// `inherited` (if any) left open for it. It dies with the test process.
pid_t Spawn(const QList<QByteArray>& command, const QList<QByteArray>& extra, const QString& log,
            int inherited = -1)
{
    // Everything the child needs is made before the fork: after it only calls safe in a
    // forked child are made.
    const FileDescriptor output(::open(QFile::encodeName(log).constData(),
                                       O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    const FileDescriptor input(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!output.valid() || !input.valid())
        return -1;
    std::vector<char*> argv;
    for (const QByteArray& argument : command)
        argv.push_back(const_cast<char*>(argument.constData()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** variable = environ; *variable != nullptr; ++variable)
        envp.push_back(*variable);
    for (const QByteArray& variable : extra)
        envp.push_back(const_cast<char*>(variable.constData()));
    envp.push_back(nullptr);

    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) // the test died before the line above
        ::_exit(127);
    ::dup2(input.get(), STDIN_FILENO);
    ::dup2(output.get(), STDOUT_FILENO);
    ::dup2(output.get(), STDERR_FILENO);
    if (inherited >= 0)
        ::fcntl(inherited, F_SETFD, 0);
    ::execvpe(argv[0], argv.data(), envp.data());
    ::_exit(127);
}

// Ends the process and waits for it.
void Stop(pid_t& process)
{
    if (process <= 0)
        return;
    ::kill(process, SIGTERM);
    while (::waitpid(process, nullptr, 0) < 0 && errno == EINTR) {
    }
    process = -1;
}

// Whether the process has ended (it is then reaped).
bool Ended(pid_t process)
{
    return ::waitpid(process, nullptr, WNOHANG) == process;
}

// Reads from `fd` until a line ends, the deadline passes or `process` ends. The reading
// waits on the descriptor in turns short enough to see the process end.
QByteArray ReadLine(int fd, pid_t process, const QDeadlineTimer& deadline)
{
    QByteArray line;
    while (!line.endsWith('\n') && !deadline.hasExpired()) {
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, 100);
        if (polled < 0 && errno != EINTR)
            break;
        if (polled > 0) {
            char bytes[64];
            const ssize_t got = ::read(fd, bytes, sizeof bytes);
            if (got > 0)
                line.append(bytes, got);
            else if (got == 0 && Ended(process))
                break;
        } else if (Ended(process)) {
            break;
        }
    }
    return line.endsWith('\n') ? line.trimmed() : QByteArray();
}

} // namespace

WindowManagerDisplay::WindowManagerDisplay()
{
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary folder: ") + dir_.errorString();
        return;
    }
    if (startServer() && !startWindowManager())
        Stop(server_);
}

WindowManagerDisplay::~WindowManagerDisplay()
{
    Stop(windowManager_);
    Stop(server_);
}

void WindowManagerDisplay::usedByQt() const
{
    qputenv("DISPLAY", name_);
    qputenv("QT_QPA_PLATFORM", "xcb");
}

bool WindowManagerDisplay::startServer()
{
    // The server picks the first free display number and writes it to the pipe once it
    // takes connections.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        error_ = QStringLiteral("no pipe for Xvfb");
        return false;
    }
    const FileDescriptor reading(ends[0]);
    FileDescriptor writing(ends[1]);
    const QString log = dir_.filePath(QStringLiteral("Xvfb.log"));
    server_ = Spawn({"Xvfb", "-displayfd", QByteArray::number(writing.get()), "-screen", "0",
                     "1280x1024x24", "-nolisten", "tcp"},
                    {}, log, writing.get());
    std::ignore = writing.close(); // the server's copy is the only writer now
    const QByteArray number =
        server_ > 0 ? ReadLine(reading.get(), server_, QDeadlineTimer(PatienceMs)) : QByteArray();
    if (number.isEmpty()) {
        error_ = QStringLiteral("Xvfb did not start:\n") + logTail(log);
        Stop(server_);
        return false;
    }
    name_ = ':' + number;
    return true;
}

bool WindowManagerDisplay::startWindowManager()
{
    // openbox runs its start-up command once it manages the display: it says so through
    // a named pipe.
    const QByteArray ready = QFile::encodeName(dir_.filePath(QStringLiteral("ready")));
    if (::mkfifo(ready.constData(), 0600) != 0) {
        error_ = QStringLiteral("no named pipe for openbox");
        return false;
    }
    const FileDescriptor reading(::open(ready.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    const QString log = dir_.filePath(QStringLiteral("openbox.log"));
    const QByteArray folder = QFile::encodeName(dir_.path());
    windowManager_ =
        Spawn({"openbox", "--sm-disable", "--startup", "sh -c 'echo ready > " + ready + "'"},
              {"DISPLAY=" + name_, "XDG_CONFIG_HOME=" + folder, "XDG_CACHE_HOME=" + folder,
               "XDG_DATA_HOME=" + folder},
              log);
    if (!reading.valid() || windowManager_ <= 0 ||
        ReadLine(reading.get(), windowManager_, QDeadlineTimer(PatienceMs)) != "ready") {
        error_ = QStringLiteral("openbox did not start:\n") + logTail(log);
        Stop(windowManager_);
        return false;
    }
    return true;
}

QString WindowManagerDisplay::logTail(const QString& log) const
{
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("(no output)");
    return QString::fromLocal8Bit(file.readAll().right(2000));
}

} // namespace quorvel::test
