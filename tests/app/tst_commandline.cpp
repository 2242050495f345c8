/*
 * Tests the program's command line in two ways: by calling CommandLine::parse on argument lists,
 * and by running the built program at QUORVEL_PROGRAM_PATH as a child process. The theOptions
 * table pairs each argument list with the expected action, folder, exit code and first line of
 * printed text. Every refusal must also end with a blank line followed by the usage text. The
 * process test removes the display variables and sets a UTF-8 locale, then compares the exact
 * bytes written to standard output and standard error, and the exit code.
 */
#include "app/CommandLine.h"

#include <QProcess>
#include <QTest>

using namespace quorvel;
using namespace Qt::StringLiterals;

using Action = CommandLine::Action;

// QTest columns and QFETCH can only carry an Action once it is a registered metatype.
Q_DECLARE_METATYPE(CommandLine::Action)

// The program's command line: "--help" and "--version" answer and end, "--dir DIR" names the
// folder of a portable copy, and anything else is refused with the usage and exit code 2.
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void theOptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("dir");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("firstLine"); // of the text printed

        // The first line of the usage text is what every help row expects to see printed first.
        const QString usage = u"用法：quorvel [选项]"_s;
        QTest::newRow("none") << QStringList{} << Action::Run << QString() << 0 << QString();
        QTest::newRow("--dir DIR") << QStringList{u"--dir"_s, u"/srv/网吧"_s} << Action::Run
                                   << u"/srv/网吧"_s << 0 << QString();
        QTest::newRow("--dir=DIR")
            << QStringList{u"--dir=/srv/cafe"_s} << Action::Run << u"/srv/cafe"_s << 0 << QString();
        QTest::newRow("--help") << QStringList{u"--help"_s} << Action::ShowHelp << QString() << 0
                                << usage;
        QTest::newRow("-h") << QStringList{u"-h"_s} << Action::ShowHelp << QString() << 0 << usage;
        // Even when --version comes first, --help decides the action.
        QTest::newRow("--help beats --version") << QStringList{u"--version"_s, u"--help"_s}
                                                << Action::ShowHelp << QString() << 0 << usage;
        QTest::newRow("--version") << QStringList{u"--version"_s} << Action::ShowVersion
                                   << QString() << 0 << u"Quorvel 2.02"_s;
        QTest::newRow("-v") << QStringList{u"-v"_s} << Action::ShowVersion << QString() << 0
                            << u"Quorvel 2.02"_s;
        QTest::newRow("unknown option")
            << QStringList{u"--dir"_s, u"/a"_s, u"--fast"_s} << Action::Refuse << QString() << 2
            << u"未知的选项：--fast"_s;
        QTest::newRow("unknown letter")
            << QStringList{u"-x"_s} << Action::Refuse << QString() << 2 << u"未知的选项：-x"_s;
        // A long option written with one dash is still accepted, and its folder is taken from the
        // next argument.
        QTest::newRow("one dash for two")
            << QStringList{u"-dir"_s, u"/a"_s} << Action::Run << u"/a"_s << 0 << QString();
        // Qt's own platform option is not let through: parse refuses it like any other unknown
        // option.
        QTest::newRow("Qt's own option")
            << QStringList{u"-platform"_s, u"offscreen"_s} << Action::Refuse << QString() << 2
            << u"未知的选项：-platform"_s;
        QTest::newRow("--dir without a folder")
            << QStringList{u"--dir"_s} << Action::Refuse << QString() << 2
            << u"选项 --dir 后面要写一个文件夹。"_s;
        QTest::newRow("--dir empty") << QStringList{u"--dir="_s} << Action::Refuse << QString() << 2
                                     << u"选项 --dir 后面要写一个文件夹。"_s;
        QTest::newRow("a stray argument") << QStringList{u"/srv/cafe"_s} << Action::Refuse
                                          << QString() << 2 << u"多余的参数：/srv/cafe"_s;
    }
    void theOptions()
    {
        QFETCH(QStringList, arguments);
        QFETCH(Action, action);
        QFETCH(QString, dir);
        QFETCH(int, exitCode);
        QFETCH(QString, firstLine);

        // parse takes an argv-like list, so a program name is put in front and only the arguments
        // after it are read.
        const CommandLine line = CommandLine::parse(QStringList{u"quorvel"_s} + arguments);
        QCOMPARE(line.action, action);
        QCOMPARE(line.dir, dir);
        QCOMPARE(line.exitCode(), exitCode);
        // section takes the text up to the first newline; rows that print nothing expect an empty
        // first line.
        QCOMPARE(line.text.section(u'\n', 0, 0), firstLine);
        // A refusal shows the way: the usage follows what was wrong.
        if (action == Action::Refuse)
            QVERIFY(line.text.endsWith(u"\n\n"_s + CommandLine::usage()));
    }

    // The program itself answers on a terminal without a display, and never opens one.
    void theProgramAnswersWithoutADisplay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");
        QTest::newRow("--help") << QStringList{u"--help"_s} << 0 << CommandLine::usage().toUtf8()
                                << QByteArray();
        QTest::newRow("--version")
            << QStringList{u"--version"_s} << 0 << QByteArray("Quorvel 2.02\n") << QByteArray();
        QTest::newRow("unknown") << QStringList{u"--bogus"_s} << 2 << QByteArray()
                                 << (u"未知的选项：--bogus\n\n"_s + CommandLine::usage()).toUtf8();
    }
    void theProgramAnswersWithoutADisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // With these three variables removed, the run shows that each answer comes without any
        // display to connect to.
        for (const QString& name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s})
            environment.remove(name);
        // A UTF-8 locale makes the program's Chinese text arrive as the UTF-8 bytes the table
        // builds with toUtf8.
        environment.insert(u"LANG"_s, u"C.UTF-8"_s);
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(QUORVEL_PROGRAM_PATH), arguments);
        // A timeout of -1 waits as long as the program takes; the call returns false only if the
        // program did not start or run.
        QVERIFY(program.waitForFinished(-1));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        // Help and version go to standard output, and a refusal goes only to standard error.
        QCOMPARE(program.readAllStandardOutput(), out);
        QCOMPARE(program.readAllStandardError(), err);
        QCOMPARE(program.exitCode(), exitCode);
    }
};

// The tests run under a QCoreApplication, so the test process itself never needs a display.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
