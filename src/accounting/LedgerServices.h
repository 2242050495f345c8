#pragma once

#include <QString>

namespace quorvel {

class FileDialogs;
class Messages;
class RecordDatabases;
class UserFile;

// The owners the ledger window works with, handed down by reference.
struct LedgerServices
{
    RecordDatabases& databases;
    UserFile& userFile; // for the permission check of the collection
    Messages& messages;
    FileDialogs& fileDialogs;
    const QString& CurrentOperator;
};

} // namespace quorvel
