#pragma once

#include <QString>

namespace quorvel {

// Where this copy of the program keeps the café's files and where it finds the files it
// ships with. The data directory holds what the café writes ("mine.ini", "system.dat", the
// databases, backups offered by default). Skins, sounds and help are read from the data
// directory where the café has put its own, else from the shared directory the program
// came with. Both are held without a trailing separator.
//
// A portable copy keeps everything in one folder: the one named by `--dir`, or the
// executable's own when a "mine.ini" lies beside it (the build tree, a café's own folder).
// An installed copy keeps the café's files in the user's data directory and reads what it
// ships from the shared directory of its installation.
struct ProgramPlaces
{
    enum class Kind { Portable, Installed };

    Kind kind = Kind::Portable;
    QString dataDir;
    QString sharedDir;

    // Everything in one folder, as a test or a portable copy has it.
    [[nodiscard]] static ProgramPlaces portable(const QString& dir);

    // The places of a copy started from `executableDir`. `dirOption` is the value of
    // `--dir` (empty when not given), `userDataDir` the user's data directory for the
    // program, and `installedSharedDir` where an installation keeps its shared files,
    // relative to the executable's folder ("../share/quorvel"); without that folder the
    // executable's own folder holds them, as the build tree's does.
    [[nodiscard]] static ProgramPlaces choose(const QString& executableDir,
                                              const QString& dirOption, const QString& userDataDir,
                                              const QString& installedSharedDir);

    // The directory whose `name` the program uses: the data directory when the café put
    // its own `name` there, else the shared one.
    [[nodiscard]] QString folderHolding(const QString& name) const;

    // The path of a file or folder the program ships with ("wav/欢迎再来.wav", "Skins"),
    // found as `folderHolding` says; it need not exist.
    [[nodiscard]] QString sharedFile(const QString& name) const;

    // The skin file a stored skin path names. "mine.ini" of older copies stores paths
    // relative to the program directory with backslashes ("Skins\mxskin21.skn"); such a
    // path is found like any shipped file. An absolute path stays as it is.
    [[nodiscard]] QString skinFile(const QString& stored) const;
};

} // namespace quorvel
