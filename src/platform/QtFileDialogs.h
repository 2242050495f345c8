/*
 * Qt's file dialogs for the program: each call runs a read-only, non-native Qt dialog and returns
 * the chosen path, or nothing when cancelled.
 */
#pragma once

#include "FileDialogs.h"

namespace quorvel {

class QtFileDialogs final : public FileDialogs
{
public:
    [[nodiscard]] std::optional<QString> openFile(const QString& title, const QString& filter,
                                                  const QString& defaultSuffix) override;
    [[nodiscard]] std::optional<QString> saveFile(const QString& title, const QString& filter,
                                                  const QString& defaultSuffix) override;
    // Starts in the given folder with no filter or default suffix, where openFile starts in the
    // documents or home folder.
    [[nodiscard]] std::optional<QString> openFileIn(const QString& directory,
                                                    const QString& title) override;
};

} // namespace quorvel
