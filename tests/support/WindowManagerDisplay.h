#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <sys/types.h>

namespace quorvel::test {

// An X display of a test's own with a real window manager on it: Xvfb on the first free
// display number, openbox managing its windows. For tests that must see what a window
// manager does, or leaves undone, to the program's windows. Made before the QApplication
// (whose platform then connects to it, see usedByQt), as it forks. Both processes end with
// the object, and also when the test process dies without running destructors (an abort,
// SIGKILL, a timeout of ctest): the kernel ends them as their parent goes.
class WindowManagerDisplay
{
public:
    // Returns once openbox manages the display, or has failed to.
    WindowManagerDisplay();
    ~WindowManagerDisplay();
    WindowManagerDisplay(const WindowManagerDisplay&) = delete;
    WindowManagerDisplay& operator=(const WindowManagerDisplay&) = delete;

    [[nodiscard]] bool isRunning() const { return windowManager_ > 0; }
    // What went wrong, with the end of the failed program's output.
    [[nodiscard]] const QString& error() const { return error_; }
    // The display's name, e.g. ":3".
    [[nodiscard]] const QByteArray& name() const { return name_; }
    // Points Qt's X11 platform at the display: to be called before the QApplication.
    void usedByQt() const;

private:
    [[nodiscard]] bool startServer();
    [[nodiscard]] bool startWindowManager();
    [[nodiscard]] QString logTail(const QString& log) const;

    QTemporaryDir dir_;
    pid_t server_ = -1;
    pid_t windowManager_ = -1;
    QByteArray name_;
    QString error_;
};

} // namespace quorvel::test
