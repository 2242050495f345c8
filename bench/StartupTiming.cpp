// How long the operator waits at start-up, timed by hand: each figure needs a fresh
// process, which a benchmark loop cannot give.
//
//   build/bin/quorvel_startup_timing [runs]
//
// (a) From starting a process to the login window painted, against starting a process that
//     paints a minimal QDialog. The login's operator list may fill a moment later, once the
//     operator file's key is derived; that moment is printed too, and the moment the keys
//     of the three record databases are ready, which should come well before a person has
//     typed a password.
// (b) From the login's Enter to the main window painted, with 99 machines in "mine.ini" and
//     the three databases present, against building and painting a plain window with a
//     99 × 9 table in a process that has already painted a small dialog, as the program has
//     painted its login window by then. The Enter comes once the login lists its operators
//     and the databases' keys are ready, so that the figure is the window's building alone;
//     how long an Enter at the listing would have waited for the keys is printed apart.
//
// Every run is a child process of this program working in a temporary program directory
// with the real Counter, LoginWindow and MainWindow. The children use the Qt platform the
// environment names, the offscreen one when there is no display; the figures say which.
// The initial administrator password must be the built-in "admin".

#include "app/Counter.h"
#include "app/MainWindow.h"
#include "operators/LoginWindow.h"
#include "platform/BuildSettings.h"
#include "platform/DataPassPhrase.h"
#include "platform/QtChineseTexts.h"
#include "storage/SettingsFile.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFormLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QProcess>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int DefaultRuns = 7;
constexpr int MachineCount = 99;
constexpr int ChildTimeoutMs = 120'000;

void report(const QByteArray& line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// --- the children

// Calls `then` once, when the first window that `isTarget` accepts has been painted whole:
// the first paint event starts the window's repaint, a zero timer runs after all of it.
class FirstPaint final : public QObject
{
public:
    FirstPaint(std::function<bool(const QWidget*)> isTarget, std::function<void()> then)
        : isTarget_(std::move(isTarget)), then_(std::move(then))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!seen_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
            isTarget_(static_cast<QWidget*>(watched)->window())) {
            seen_ = true;
            QTimer::singleShot(0, this, then_);
        }
        return false;
    }

private:
    std::function<bool(const QWidget*)> isTarget_;
    std::function<void()> then_;
    bool seen_ = false;
};

// Presses OK (or Yes) in every message box the program raises, as an operator creating the
// databases on a first start would; counted, since a box during a timed run spoils it.
class BoxAnswerer final : public QObject
{
public:
    BoxAnswerer()
    {
        connect(&timer_, &QTimer::timeout, this, [this] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(window);
                if (!box || !box->isVisible())
                    continue;
                QAbstractButton* button = box->button(QMessageBox::Ok);
                if (!button)
                    button = box->button(QMessageBox::Yes);
                if (button) {
                    ++answered;
                    std::fprintf(stderr, "answered: %s\n", qUtf8Printable(box->text()));
                    button->click();
                }
            }
        });
        timer_.start(20);
    }
    int answered = 0;

private:
    QTimer timer_;
};

quorvel::LoginWindow* loginWindow()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* login = qobject_cast<quorvel::LoginWindow*>(window); login && login->isVisible())
            return login;
    }
    return nullptr;
}

// Whether the visible login window lists its operators, the last thing the window gets.
bool operatorsListed()
{
    quorvel::LoginWindow* login = loginWindow();
    const auto* operators =
        login ? login->findChild<QComboBox*>(QStringLiteral("用户组合框")) : nullptr;
    return operators && operators->count() > 0;
}

// Calls `then` once `condition` holds: at once, or when it comes. Looked at every millisecond
// while the event loop is free.
void when(std::function<bool()> condition, std::function<void()> then)
{
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll,
                     [poll, condition = std::move(condition), then = std::move(then)] {
                         if (condition()) {
                             poll->deleteLater();
                             then();
                         }
                     });
    poll->start(1);
}

void startCounter(std::optional<quorvel::Counter>& counter, const QString& programDir)
{
    quorvel::Counter::prepareApplication();
    counter.emplace(quorvel::ProgramPlaces::portable(programDir),
                    quorvel::BuildSettings::current());
    // Another copy on the directory: there is no start to time.
    if (!counter->start()) {
        std::fputs("the program directory is in use\n", stderr);
        std::exit(1);
    }
}

// (a): prints "shown" when the login window is painted, "listed" when it lists operators,
// "keys" when the databases' keys are ready.
int loginStart(QApplication& application, const QString& programDir)
{
    const quorvel::QtChineseTexts qtTexts;
    int seen = 0;
    const auto print = [&seen](const QByteArray& line) {
        report(line);
        if (++seen == 3)
            QCoreApplication::exit(0);
    };
    FirstPaint painted(
        [](const QWidget* window) { return qobject_cast<const quorvel::LoginWindow*>(window); },
        [&] { print("shown"); });
    std::optional<quorvel::Counter> counter;
    startCounter(counter, programDir);
    when(operatorsListed, [&] { print("listed"); });
    when([&] { return counter->databaseKeysReady(); }, [&] { print("keys"); });
    return application.exec();
}

// (a), the reference: an empty dialog.
int dialogStart(QApplication& application)
{
    QDialog dialog;
    FirstPaint painted([&](const QWidget* window) { return window == &dialog; },
                       [] {
                           report("shown");
                           QCoreApplication::exit(0);
                       });
    dialog.show();
    return application.exec();
}

// (b): once the login lists its operators and the databases' keys are ready, types the
// password and presses Enter; prints "wait <ms>" for how long after the listing the keys
// were ready (0 when they were first), "ms <elapsed>" when the main window is painted, and
// "boxes <n>" for the boxes answered.
int loginEnter(QApplication& application, const QString& programDir)
{
    const quorvel::QtChineseTexts qtTexts;
    BoxAnswerer answerer;
    QElapsedTimer sinceEnter;
    FirstPaint painted(
        [](const QWidget* window) { return qobject_cast<const quorvel::MainWindow*>(window); },
        [&] {
            report("ms " + QByteArray::number(sinceEnter.nsecsElapsed() / 1e6, 'f', 2));
            QCoreApplication::exit(0);
        });
    std::optional<quorvel::Counter> counter;
    startCounter(counter, programDir);
    QElapsedTimer sinceStart;
    sinceStart.start();
    std::optional<qint64> listedAt;
    std::optional<qint64> keysAt;
    when(operatorsListed, [&] { listedAt = sinceStart.nsecsElapsed(); });
    when([&] { return counter->databaseKeysReady(); }, [&] { keysAt = sinceStart.nsecsElapsed(); });
    when([&] { return listedAt && keysAt; },
         [&] {
             report("wait " +
                    QByteArray::number(std::max<qint64>(0, *keysAt - *listedAt) / 1e6, 'f', 2));
             auto* password = loginWindow()->findChild<QLineEdit*>(QStringLiteral("口令编辑框"));
             QTest::keyClicks(password, QStringLiteral("admin"));
             sinceEnter.start();
             QTest::keyClick(password, Qt::Key_Return);
         });
    const int result = application.exec();
    report("boxes " + QByteArray::number(answerer.answered));
    return result;
}

// (b), the reference: a small dialog like the login window is painted first, then a plain
// window with a 99 × 9 table of short Chinese texts is built, shown and painted.
int tableWindow(QApplication& application)
{
    const quorvel::QtChineseTexts qtTexts;
    quorvel::Counter::prepareApplication();
    QDialog first;
    auto* form = new QFormLayout(&first);
    auto* operators = new QComboBox;
    operators->addItem(QStringLiteral("超级管理员"));
    form->addRow(QStringLiteral("用户姓名"), operators);
    form->addRow(QStringLiteral("用户口令"), new QLineEdit);

    QElapsedTimer sinceBuilt;
    std::unique_ptr<QMainWindow> window;
    FirstPaint tablePainted(
        [&](const QWidget* painted) { return window && painted == window.get(); },
        [&] {
            report("ms " + QByteArray::number(sinceBuilt.nsecsElapsed() / 1e6, 'f', 2));
            QCoreApplication::exit(0);
        });
    FirstPaint firstPainted(
        [&](const QWidget* painted) { return painted == &first; },
        [&] {
            sinceBuilt.start();
            window = std::make_unique<QMainWindow>();
            auto* table = new QTableWidget(MachineCount, 9);
            for (int row = 0; row < MachineCount; ++row) {
                table->setItem(row, 0,
                               new QTableWidgetItem(QStringLiteral("%1号机器").arg(row + 1)));
                table->setItem(row, 1, new QTableWidgetItem(QStringLiteral("空闲")));
                for (int column = 2; column < 9; ++column)
                    table->setItem(row, column, new QTableWidgetItem(QStringLiteral("0")));
            }
            window->setCentralWidget(table);
            window->resize(800, 600);
            window->show();
        });
    first.show();
    return application.exec();
}

// --- the parent

struct ChildRun
{
    bool ok = false;
    QList<QPair<QByteArray, double>> lines; // each line with the ms since the child started
};

ChildRun runChild(const QStringList& arguments)
{
    ChildRun run;
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments(arguments);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer sinceStart;
    sinceStart.start();
    child.start();
    while (child.state() != QProcess::NotRunning || child.canReadLine()) {
        while (child.canReadLine())
            run.lines.append({child.readLine().trimmed(), sinceStart.nsecsElapsed() / 1e6});
        if (sinceStart.elapsed() > ChildTimeoutMs) {
            child.kill();
            child.waitForFinished();
            return run;
        }
        if (!child.waitForReadyRead(1000) && child.state() == QProcess::NotRunning)
            break;
    }
    child.waitForFinished();
    while (child.canReadLine())
        run.lines.append({child.readLine().trimmed(), sinceStart.nsecsElapsed() / 1e6});
    run.ok = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    return run;
}

// The time the line arrived; with `valueInLine`, the number the line carries instead.
std::optional<double> figure(const ChildRun& run, const QByteArray& key, bool valueInLine)
{
    for (const auto& [line, at] : run.lines) {
        if (line == key)
            return at;
        if (valueInLine && line.startsWith(QByteArray(key + ' ')))
            return line.mid(key.size() + 1).toDouble();
    }
    return std::nullopt;
}

struct Series
{
    std::vector<double> values;
    [[nodiscard]] double min() const { return *std::min_element(values.begin(), values.end()); }
    [[nodiscard]] double max() const { return *std::max_element(values.begin(), values.end()); }
    [[nodiscard]] double median() const
    {
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t middle = sorted.size() / 2;
        return sorted.size() % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
    }
};

void print(const char* what, const Series& series)
{
    std::printf("  %-44s min %8.1f ms   median %8.1f ms\n", what, series.min(), series.median());
}

void printRatio(const char* what, const Series& ours, const Series& reference, double goal)
{
    const double ratio = ours.median() / reference.median();
    std::printf("  %-44s %.2f x (by minimum %.2f x), goal <= %.1f x: %s\n", what, ratio,
                ours.min() / reference.min(), goal, ratio <= goal ? "met" : "NOT met");
}

void fail(const char* what)
{
    std::fprintf(stderr, "quorvel_startup_timing: %s\n", what);
}

int parent(int runs)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The files under a data folder's own pass phrase, a raw key, as the program makes it at
    // a first start; QUORVEL_PASSPHRASE, when set, times an ordinary pass phrase instead,
    // whose keys take PBKDF2. The children take it from their environment.
    const bool ownKey = qEnvironmentVariableIsEmpty("QUORVEL_PASSPHRASE");
    if (ownKey)
        qputenv("QUORVEL_PASSPHRASE", quorvel::DataPassPhrase::make());
    QTemporaryDir programDir;
    if (!programDir.isValid() || !quorvel::SettingsFile(programDir.path())
                                      .WriteSetting(QStringLiteral("基本"), QStringLiteral("机器"),
                                                    QString::number(MachineCount))) {
        fail("cannot prepare the program directory");
        return 1;
    }
    // The program's resources beside it, as in the program directory of an installation.
    const QDir binaries(QCoreApplication::applicationDirPath());
    for (const QString& resources :
         {QStringLiteral("Skins"), QStringLiteral("wav"), QStringLiteral("help")}) {
        if (binaries.exists(resources) &&
            !QFile::link(binaries.filePath(resources), programDir.filePath(resources))) {
            fail("cannot link the resources into the program directory");
            return 1;
        }
    }
    // The first start seeds the operator file and creates both databases.
    const ChildRun first = runChild({QStringLiteral("--login-enter"), programDir.path()});
    if (!first.ok || !figure(first, "ms", true)) {
        fail("the first start did not reach the main window");
        return 1;
    }

    Series loginShown, loginListed, keysAfterShown, dialogShown, keysWait, enterToMain, tableShown;
    int spoiled = 0;
    for (int i = 0; i < runs; ++i) {
        const ChildRun dialog = runChild({QStringLiteral("--dialog-start")});
        const ChildRun login = runChild({QStringLiteral("--login-start"), programDir.path()});
        const ChildRun table = runChild({QStringLiteral("--table-window")});
        const ChildRun enter = runChild({QStringLiteral("--login-enter"), programDir.path()});
        const auto d = figure(dialog, "shown", false);
        const auto s = figure(login, "shown", false);
        const auto l = figure(login, "listed", false);
        const auto k = figure(login, "keys", false);
        const auto w = figure(enter, "wait", true);
        const auto t = figure(table, "ms", true);
        const auto e = figure(enter, "ms", true);
        const auto boxes = figure(enter, "boxes", true);
        if (!dialog.ok || !login.ok || !table.ok || !enter.ok || !d || !s || !l || !k || !w || !t ||
            !e) {
            fail("a run failed");
            return 1;
        }
        if (boxes && *boxes > 0)
            ++spoiled;
        dialogShown.values.push_back(*d);
        loginShown.values.push_back(*s);
        loginListed.values.push_back(*l);
        keysAfterShown.values.push_back(*k - *s);
        keysWait.values.push_back(*w);
        tableShown.values.push_back(*t);
        enterToMain.values.push_back(*e);
    }

    std::printf("Start-up of the counter program, %d runs each, Qt platform \"%s\"\n", runs,
                qgetenv("QT_QPA_PLATFORM").isEmpty() ? "default"
                                                     : qgetenv("QT_QPA_PLATFORM").constData());
    std::printf("The files under %s\n", ownKey ? "a data folder's own pass phrase (a raw key)"
                                               : "the pass phrase of QUORVEL_PASSPHRASE");
    std::printf("(a) process start to window painted\n");
    print("login window", loginShown);
    print("minimal QDialog", dialogShown);
    print("login window listing its operators", loginListed);
    printRatio("login window / minimal dialog", loginShown, dialogShown, 1.5);
    print("login painted to the 3 database keys ready", keysAfterShown);
    std::printf("  %-44s max %8.1f ms, goal <= 250 ms: %s\n", "", keysAfterShown.max(),
                keysAfterShown.max() <= 250 ? "met" : "NOT met");
    std::printf("(b) to window painted, 99 machines\n");
    print("keys' wait for an Enter at the listing", keysWait);
    print("login's Enter to main window, keys ready", enterToMain);
    print("plain window with a 99 x 9 table", tableShown);
    printRatio("main window / plain table window", enterToMain, tableShown, 3.0);
    if (spoiled > 0)
        std::printf("  %d run(s) of (b) raised a message box: those figures are spoiled\n",
                    spoiled);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    Q_INIT_RESOURCE(icons);
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode.startsWith("--")) {
        QApplication application(argc, argv);
        const QString programDir = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
        if (mode == "--login-start")
            return loginStart(application, programDir);
        if (mode == "--login-enter")
            return loginEnter(application, programDir);
        if (mode == "--dialog-start")
            return dialogStart(application);
        if (mode == "--table-window")
            return tableWindow(application);
        return 2;
    }
    QCoreApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : DefaultRuns;
    return parent(runs);
}
