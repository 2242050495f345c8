#pragma once

#include <QString>
#include <optional>

namespace quorvel {

// The common open and save dialogs. Nothing is returned when the operator cancels. They
// only choose a file: no folder is made, no file renamed or deleted in them.
class FileDialogs
{
public:
    virtual ~FileDialogs() = default;

    // These two start in the operator's documents folder (else the home folder): what they
    // choose is the operator's file (an export, a backup), not one of the program's.
    [[nodiscard]] virtual std::optional<QString>
    openFile(const QString& title, const QString& filter, const QString& defaultSuffix) = 0;
    [[nodiscard]] virtual std::optional<QString>
    saveFile(const QString& title, const QString& filter, const QString& defaultSuffix) = 0;
    // An open dialog that starts in `directory` and shows every file.
    [[nodiscard]] virtual std::optional<QString> openFileIn(const QString& directory,
                                                            const QString& title) = 0;
};

} // namespace quorvel
