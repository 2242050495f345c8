#pragma once

#include <QByteArray>
#include <QString>

namespace quorvel {

// Replaces the file at `path` by `bytes` so that a crash or power cut leaves either the
// old or the new file, never a half-written one: write a temporary file beside it, sync
// it, rename it over the old one and sync the directory.
[[nodiscard]] bool writeFileAtomically(const QString& path, const QByteArray& bytes);

// Syncs the directory that holds `path`, so that a rename or a new file survives a power cut.
[[nodiscard]] bool syncDirectoryOf(const QString& path);

} // namespace quorvel
