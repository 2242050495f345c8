#pragma once

#include <QByteArray>
#include <QString>

namespace quorvel {

// Replaces the file at `path` by `bytes` so that a crash or power cut leaves either the
// old or the new file, never a half-written one: write a temporary file beside it, sync
// it, rename it over the old one and sync the directory.
//
// A replaced file keeps its mode, and its owner and group where the process may give them;
// a new file gets the mode any program gives one (0666 under the umask). A symbolic link
// stays a link: the file it leads to is replaced, in its own folder; a link that leads
// nowhere is not written through. A file made read-only (no write permission for anyone,
// or none for us) is refused: the rename would go round its permissions, even for the
// superuser.
[[nodiscard]] bool writeFileAtomically(const QString& path, const QByteArray& bytes);

// As writeFileAtomically, for a file that only its owner may read: a key. The temporary
// file is made 0600 from its first byte (less the umask), so the bytes are never readable
// by another account, not even for a moment; the file it replaces, whatever its mode and
// owner, gives way to this one.
[[nodiscard]] bool writeOwnerOnlyFileAtomically(const QString& path, const QByteArray& bytes);

// Whether `name` (a file name, without its folder) is one of the temporary files that
// writeFileAtomically makes beside its target: "<target>.quorvel-tmp.XXXXXX". Only one
// cut short by a crash outlives the write.
[[nodiscard]] bool isAtomicTemporaryName(const QString& name);

// Syncs the directory that holds `path`, so that a rename or a new file survives a power cut.
[[nodiscard]] bool syncDirectoryOf(const QString& path);

} // namespace quorvel
