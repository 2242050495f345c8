#pragma once

#include <QString>
#include <functional>

namespace quorvel {

class FileDialogs;
class Messages;
class Ledger;

// The owners the ledger window works with, handed down by reference.
struct LedgerServices
{
    Ledger& ledger;
    // The permission check of the collection, with its refusal: the operators' own, wired
    // by the main window, since accounting stands beside operators and does not include them.
    std::function<bool()> RequirePermission;
    Messages& messages;
    FileDialogs& fileDialogs;
    const QString& CurrentOperator;
    QString programDir; // without a trailing separator: no export may replace its files
};

} // namespace quorvel
