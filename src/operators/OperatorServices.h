#pragma once

#include <QString>

namespace quorvel {

class FileDialogs;
class Messages;
class ProgramExit;
class UserFile;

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
};

} // namespace quorvel
