#pragma once

#include <QString>
#include <QStringList>

namespace quorvel {

// The program's command line. "--help" and "--version" answer on the terminal and end the
// program before it needs a display; "--dir DIR" names the folder of a portable copy.
// Anything else is refused with the usage, as the conventions of the command line ask.
struct CommandLine
{
    enum class Action {
        Run,
        ShowHelp,    // print `text` on standard output, exit code 0
        ShowVersion, // print `text` on standard output, exit code 0
        Refuse,      // print `text` (what is wrong, then the usage) on standard error, exit code 2
    };

    Action action = Action::Run;
    QString dir;  // the value of "--dir"; empty when not given
    QString text; // what to print for any action but Run

    // `arguments` as the program was called, its own name first. Needs no application
    // object, so that the answers come without a display.
    [[nodiscard]] static CommandLine parse(const QStringList& arguments);

    // The exit code the program ends with when the action is not Run.
    [[nodiscard]] int exitCode() const { return action == Action::Refuse ? 2 : 0; }

    // The usage, as "--help" prints it.
    [[nodiscard]] static QString usage();
};

} // namespace quorvel
