#pragma once

#include "headoffice/HeadOfficeSettings.h"

#include <QString>
#include <optional>

namespace quorvel {

class Clock;
class FileDialogs;
class History;
class Messages;
class PrintEngine;

// The owners the history window works with, handed down by reference.
struct HistoryServices
{
    History& history;
    Messages& messages;
    FileDialogs& fileDialogs;
    PrintEngine& printer;
    QString cafeName;   // heads the printouts
    QString programDir; // without a trailing separator: no export may replace its files
    const Clock& clock; // today, where the period ends at first
    const QString& CurrentOperator;
    // The chain's head office, when "mine.ini" names one: its owner sees every branch in
    // the tab "分店".
    std::optional<HeadOfficeSettings> headOffice = std::nullopt;
};

} // namespace quorvel
