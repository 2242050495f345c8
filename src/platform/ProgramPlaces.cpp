/*
 * Decides where the café's data and the shipped files live: the `--dir` folder, the executable's
 * folder if a "mine.ini" lies beside it, or else the user's data folder. Shipped files are then
 * looked up in the data folder first. Every path is made absolute and cleaned, so each place has
 * one form.
 */
#include "ProgramPlaces.h"

#include "ProgramFilePath.h"

#include <QDir>
#include <QFileInfo>

namespace quorvel {
namespace {

QString absoluteClean(const QString& dir)
{
    // Relative paths resolve against the current directory. Cleaning drops trailing separators and
    // "..".
    return QDir::cleanPath(QDir(dir).absolutePath());
}

} // namespace

ProgramPlaces ProgramPlaces::portable(const QString& dir)
{
    const QString clean = absoluteClean(dir);
    return ProgramPlaces{Kind::Portable, clean, clean};
}

ProgramPlaces ProgramPlaces::choose(const QString& executableDir, const QString& dirOption,
                                    const QString& userDataDir, const QString& installedSharedDir)
{
    const QString executable = absoluteClean(executableDir);
    // For example, "/opt/q/bin" with "../share/quorvel" cleans to "/opt/q/share/quorvel".
    const QString installedShared = absoluteClean(executable + u'/' + installedSharedDir);
    // An installed executable sits in a folder it may not write, beside the shared files
    // of its installation; a build tree's executable has its shipped files beside it.
    const QString shared = QFileInfo(installedShared).isDir() ? installedShared : executable;
    if (!dirOption.isEmpty())
        return ProgramPlaces{Kind::Portable, absoluteClean(dirOption), shared};
    if (QFileInfo(ProgramFilePath(executable, QStringLiteral("mine.ini"))).isFile())
        return ProgramPlaces{Kind::Portable, executable, shared};
    return ProgramPlaces{Kind::Installed, absoluteClean(userDataDir), shared};
}

QString ProgramPlaces::folderHolding(const QString& name) const
{
    // A file or folder of that name already in the data directory takes precedence.
    return QFileInfo::exists(ProgramFilePath(dataDir, name)) ? dataDir : sharedDir;
}

QString ProgramPlaces::sharedFile(const QString& name) const
{
    return ProgramFilePath(folderHolding(name), name);
}

QString ProgramPlaces::skinFile(const QString& stored) const
{
    QString path = stored;
    // Backslashes become slashes first, so "Skins\mxskin21.skn" is looked up as
    // "Skins/mxskin21.skn". An empty path stays empty.
    path.replace(u'\\', u'/');
    if (path.isEmpty() || QDir::isAbsolutePath(path))
        return path;
    return sharedFile(path);
}

} // namespace quorvel
