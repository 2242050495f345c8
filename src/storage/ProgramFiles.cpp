#include "ProgramFiles.h"

#include "platform/AtomicFile.h"
#include "platform/ProgramFilePath.h"
#include "storage/DatabaseSchemas.h"
#include "storage/PassPhraseMove.h"
#include "storage/SettingsFile.h"
#include "storage/UserFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace quorvel {
namespace {

QStringList databaseNames()
{
    return {TimingDatabaseFileName(), LedgerDatabaseFileName(), HistoryDatabaseFileName()};
}

QString lockFileName()
{
    return QStringLiteral("quorvel.lock");
}

QStringList ownNames()
{
    return QStringList{SettingsFile::fileName(), UserFile::fileName(), lockFileName(),
                       PassPhraseMove::stateFileName()} +
           databaseNames();
}

QStringList ownFolders()
{
    return {QStringLiteral("Skins"), QStringLiteral("wav"), QStringLiteral("help")};
}

// Where a save to `path` would land: a link is followed, even one that leads nowhere yet,
// and a file still to be made is placed in its folder as the system finds it.
QString resolvedPath(const QString& path)
{
    QFileInfo info(path);
    // A chain of links that leads nowhere ends where a file would be made; the bound stops
    // a loop.
    for (int hops = 0; hops < 40 && info.isSymLink() && !info.exists(); ++hops)
        info = QFileInfo(info.symLinkTarget());
    if (info.exists())
        return info.canonicalFilePath();
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? QDir::cleanPath(info.absolutePath()) : folder) + u'/' +
           info.fileName();
}

bool isOneOf(const QString& name, const QStringList& names)
{
    return names.contains(name, Qt::CaseInsensitive);
}

// The name itself, or a name made from it by SQLite ("-journal", "-mj…") or by a write
// or a rebuild of ours ("mine.ini.…", "zb.edb.20240101-093000.bad").
bool isOwnName(const QString& name)
{
    const QStringList names = ownNames();
    return std::any_of(names.cbegin(), names.cend(), [&name](const QString& own) {
        return name.compare(own, Qt::CaseInsensitive) == 0 ||
               name.startsWith(own + u'.', Qt::CaseInsensitive) ||
               name.startsWith(own + u'-', Qt::CaseInsensitive);
    });
}

bool isIn(QChar c, char first, char last)
{
    return c.unicode() >= static_cast<char16_t>(first) &&
           c.unicode() <= static_cast<char16_t>(last);
}

// What earlier versions of the program named their temporary files: "mine.ini.Ab3dE9",
// six characters that mkostemp chose. A user's copy may end the same way ("backup",
// "BACKUP", "Backup", "202401", "old001"): only a tail that mixes capitals and small
// letters as no word does counts, which most of ours do.
bool isEarlierTemporaryName(const QString& name)
{
    for (const QString& written : {SettingsFile::fileName(), UserFile::fileName()}) {
        if (name.size() != written.size() + 7 || !name.startsWith(written + u'.'))
            continue;
        const QStringView tail = QStringView(name).sliced(written.size() + 1);
        bool capital = false;
        bool small = false;
        for (const QChar c : tail) {
            capital |= isIn(c, 'A', 'Z');
            small |= isIn(c, 'a', 'z');
            if (!isIn(c, 'A', 'Z') && !isIn(c, 'a', 'z') && !isIn(c, '0', '9'))
                return false;
        }
        const bool capitalisedWord =
            isIn(tail[0], 'A', 'Z') &&
            std::all_of(tail.begin() + 1, tail.end(), [](QChar c) { return isIn(c, 'a', 'z'); });
        return capital && small && !capitalisedWord;
    }
    return false;
}

// The copy a database is enciphered or moved to a new pass phrase in before it takes the
// database's place, and the copy's journal: whatever a crash left of them is of no use.
bool isEncipheringCopyName(const QString& name)
{
    const QStringList names = databaseNames();
    return std::any_of(names.cbegin(), names.cend(), [&name](const QString& database) {
        for (const QString& copy : QStringList{database + QStringLiteral(".enciphering"),
                                               PassPhraseMove::copyName(database)}) {
            if (name == copy || name == copy + QStringLiteral("-journal"))
                return true;
        }
        return false;
    });
}

bool isHexDigit(QChar c)
{
    return isIn(c, '0', '9') || isIn(c, 'A', 'F');
}

// SQLite's super-journal of a transaction over several databases: "bak.edb-mj" + six
// hexadecimal digits, "9", two more.
bool isSuperJournalName(const QString& name)
{
    for (const QString& database : databaseNames()) {
        const QString start = database + QStringLiteral("-mj");
        if (name.size() != start.size() + 9 || !name.startsWith(start))
            continue;
        const QStringView tail = QStringView(name).sliced(start.size());
        return tail[6] == u'9' && std::all_of(tail.begin(), tail.end(), isHexDigit);
    }
    return false;
}

} // namespace

ProgramFiles::ProgramFiles(QString programDir) : programDir_(std::move(programDir)) {}

QString ProgramFiles::lockFilePath() const
{
    return ProgramFilePath(programDir_, lockFileName());
}

bool ProgramFiles::isOwnFile(const QString& path) const
{
    const QString resolved = resolvedPath(path);
    const QString canonicalDir = QFileInfo(programDir_).canonicalFilePath();
    QString dir = canonicalDir.isEmpty() ? QDir::cleanPath(programDir_) : canonicalDir;
    if (!dir.endsWith(u'/')) // only the root ends so
        dir += u'/';
    if (!resolved.startsWith(dir))
        return false;
    const QStringList parts = resolved.sliced(dir.size()).split(u'/');
    if (parts.size() > 1)
        return isOneOf(parts.constFirst(), ownFolders());
    // The program itself lives there too, in a portable copy: no program file is replaced.
    const QFileInfo file(resolved);
    return isOwnName(parts.constFirst()) || (file.isFile() && file.isExecutable());
}

QStringList ProgramFiles::leftovers() const
{
    const QFileInfoList entries =
        QDir(programDir_)
            .entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                           QDir::Name);
    // A journal left by a crash may name a super-journal; SQLite reads it when it rolls the
    // journal back, and a journal whose super-journal is gone counts as committed.
    const bool journalLeft = std::any_of(entries.cbegin(), entries.cend(), [](const QFileInfo& e) {
        return e.fileName().endsWith(QStringLiteral("-journal")) &&
               !isEncipheringCopyName(e.fileName());
    });
    QStringList found;
    for (const QFileInfo& entry : entries) {
        if (!entry.isFile() || entry.isSymLink())
            continue;
        const QString name = entry.fileName();
        if (isAtomicTemporaryName(name) || isEarlierTemporaryName(name) ||
            isEncipheringCopyName(name) || (!journalLeft && isSuperJournalName(name)))
            found.append(entry.filePath());
    }
    return found;
}

void ProgramFiles::removeLeftovers() const
{
    for (const QString& path : leftovers())
        QFile::remove(path);
}

QString OwnFileRefusal(const QString& path)
{
    return QStringLiteral("不能保存到“") + QDir::toNativeSeparators(path) +
           QStringLiteral("”：这是本程序自己使用的文件，覆盖它会损坏本程序。"
                          "没有写入任何文件，请换一个文件名或文件夹。");
}

} // namespace quorvel
