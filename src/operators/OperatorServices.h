#pragma once

#include <QString>
#include <functional>

namespace quorvel {

class FileDialogs;
class ChainBreakNotice;
class Messages;
class ProgramExit;
class UserFile;

// Writes an operator action into the café's log: what was done, and to whom (never a
// password or its digest).
using OperatorLog = std::function<void(const QString& action, const QString& details)>;

// The owners the login and the operator administration work with, handed down by reference.
struct OperatorServices
{
    UserFile& userFile;
    Messages& messages;
    FileDialogs& fileDialogs;
    ProgramExit& exit;
    QString& CurrentOperator;
    // The digest of the administrator seeded into a file that holds no operator.
    QString initialAdministratorDigest;
    QString programDir; // without a trailing separator: no backup may replace its files
    OperatorLog log = [](const QString&, const QString&) {};
    // Checks the café's log for an administrator who logs in, and tells where its chain no
    // longer holds; none tells nothing. One for the program, as a check on its way at a
    // login is ended by the next one.
    ChainBreakNotice* chainBreak = nullptr;
};

} // namespace quorvel
