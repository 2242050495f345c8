#pragma once

#include "platform/PgConnectParameters.h"

#include <QString>
#include <optional>

namespace quorvel {

class SettingsFile;

// Where a café of a chain reports: "mine.ini", section "总店", keys "分店" (the branch's name,
// unique in the chain) and "连接" (a libpq connection string). No section: a single café.
struct HeadOfficeSettings
{
    QString branch;
    QString connection;

    static constexpr qsizetype LongestBranch = 32; // bytes of GBK

    [[nodiscard]] static QString section() { return QStringLiteral("总店"); }
    [[nodiscard]] static QString branchKey() { return QStringLiteral("分店"); }
    [[nodiscard]] static QString connectionKey() { return QStringLiteral("连接"); }

    // The settings in the file; nothing when both keys are empty or missing, as in a file
    // without the section "总店".
    [[nodiscard]] static std::optional<HeadOfficeSettings> read(const SettingsFile& file);

    // Why these settings cannot be used, in words for the operator; empty when they can.
    // A password is refused: it belongs in libpq's own places, never in "mine.ini".
    [[nodiscard]] QString problem() const;
    // The same for each key alone; problem() tells the branch's first.
    [[nodiscard]] QString branchProblem() const;
    [[nodiscard]] QString connectionProblem() const;

    // What libpq is given: the keywords of "连接" as libpq reads them, never the text with
    // anything added; TLS with the server's name checked, unless the string (or the
    // connection service it names) says how, or every server libpq would try, after the
    // environment and the service's entry, is behind a Unix socket; a connection over TCP
    // without TLS refused unless the string or service chose so; and bounded waits for a
    // counter that must never hang. Only for settings without a problem.
    [[nodiscard]] PgConnectParameters conninfo() const;

    friend bool operator==(const HeadOfficeSettings&, const HeadOfficeSettings&) = default;
};

} // namespace quorvel
