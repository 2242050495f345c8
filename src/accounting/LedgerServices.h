#pragma once

#include <QString>
#include <functional>

namespace quorvel {

class Clock;
class FileDialogs;
class Messages;
class RecordStores;

// The owners the ledger window works with, handed down by reference.
struct LedgerServices
{
    RecordStores& stores; // the ledger, and the history a collection archives into
    // The permission check of the collection, with its refusal: the operators' own, wired
    // by the main window, since accounting stands beside operators and does not include them.
    std::function<bool()> RequirePermission;
    Messages& messages;
    FileDialogs& fileDialogs;
    const QString& CurrentOperator;
    QString programDir; // without a trailing separator: no export may replace its files
    const Clock& clock;
};

} // namespace quorvel
