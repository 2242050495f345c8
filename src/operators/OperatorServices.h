#pragma once

#include <QString>
#include <functional>

namespace quorvel {

class FileDialogs;
class History;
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
    // The café's history, whose log an administrator is told of at login when its chain no
    // longer holds; none tells nothing.
    const History* history = nullptr;
};

} // namespace quorvel
