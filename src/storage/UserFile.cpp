#include "UserFile.h"

#include "platform/ProgramFilePath.h"

#include <QDir>
#include <QFileInfo>
#include <tuple>

namespace quorvel {

UserFile::UserFile(const QString& programDirectory, const QByteArray& passPhrase,
                   KeyDerivationLimits newFileLimits)
    : file_(passPhrase, newFileLimits),
      userFilePath_(normalizedPath(ProgramFilePath(programDirectory, fileName())))
{}

void UserFile::prepareKey(std::function<void()> whenReady)
{
    file_.prepareKey(userFilePath_, std::move(whenReady));
}

QString UserFile::normalizedPath(const QString& path)
{
    // QString::replace does not rescan what it has replaced: "///" gives "//".
    return QString(path).replace(QStringLiteral("//"), QStringLiteral("/"));
}

WriteTrouble UserFile::troubleOf(EncipheredFile::Status status, const QString& path)
{
    if (status != EncipheredFile::Status::Unreadable)
        return WriteTrouble::None;
    // Something other than a file in its place is not a file that failed to decipher.
    return QFileInfo(path).isFile() ? WriteTrouble::Unreadable : WriteTrouble::Other;
}

std::optional<UserFileText> UserFile::readText(const QString& path)
{
    const QString normalized = normalizedPath(path);
    EncipheredFile::ReadResult result = file_.read(normalized);
    lastTrouble_ = troubleOf(result.status, normalized);
    if (result.status != EncipheredFile::Status::Ok)
        return std::nullopt;
    return UserFileText(std::move(result.plainBytes));
}

bool UserFile::editText(const QString& path, bool createWhenMissing,
                        const std::function<bool(UserFileText&)>& change)
{
    const QString normalized = normalizedPath(path);
    EncipheredFile::ReadResult result = file_.read(normalized);
    lastTrouble_ = troubleOf(result.status, normalized);
    if (result.status == EncipheredFile::Status::Unreadable)
        return false; // never overwrite what we cannot read
    if (result.status == EncipheredFile::Status::Missing && !createWhenMissing)
        return false;
    // A missing file starts empty; without a header the write makes a new salt.
    UserFileText text(std::move(result.plainBytes));
    if (!change(text))
        return false;
    if (!file_.write(normalized, text.bytes(), result.header)) {
        lastTrouble_ = WriteTrouble::Other;
        return false;
    }
    return true;
}

bool UserFile::ReadSectionKeys(const QString& path, const QString& section, QStringList& keys)
{
    const auto text = readText(path);
    if (!text)
        return false;
    keys = text->sectionKeys(section);
    return true;
}

bool UserFile::ReadSectionNames(const QString& path, QStringList& names)
{
    const auto text = readText(path);
    if (!text)
        return false;
    names = text->sectionNames();
    return true;
}

QString UserFile::ReadKeyValue(const QString& path, const QString& section, const QString& key,
                               const QString& defaultValue)
{
    const auto text = readText(path);
    if (!text)
        return defaultValue;
    return text->keyValue(section, key).value_or(defaultValue);
}

bool UserFile::WriteKeyValue(const QString& path, const QString& section, const QString& key,
                             const QString& value)
{
    // Refused input is found on an empty text as well as on any other, so nothing is read.
    if (path.trimmed().isEmpty() || !UserFileText().writeKeyValue(section, key, value))
        return false;
    return editText(path, true,
                    [&](UserFileText& text) { return text.writeKeyValue(section, key, value); });
}

bool UserFile::DeleteSection(const QString& path, const QString& section)
{
    return editText(path, false, [&](UserFileText& text) { return text.deleteSection(section); });
}

bool UserFile::EnsureDirectoryPath(const QString& directory)
{
    if (directory.trimmed().isEmpty())
        return false;
    if (QFileInfo(directory).isDir())
        return true;
    // mkpath creates every missing level; a level that is a file makes it fail.
    return QDir().mkpath(directory) && QFileInfo(directory).isDir();
}

bool UserFile::LoadCategories()
{
    return ReadSectionKeys(userFilePath_, categorySection(), CategoryNameList);
}

int UserFile::LoadOperators()
{
    OperatorNameList.clear();
    // An unreadable file leaves the list empty: no operator, so the caller seeds the default,
    // and that write reports the trouble.
    std::ignore = ReadSectionNames(userFilePath_, OperatorNameList);
    OperatorNameList.removeOne(categorySection());
    return static_cast<int>(OperatorNameList.size());
}

bool UserFile::SeedDefaultAccounts(const QStringList& operatorNames,
                                   const QStringList& operatorDigests,
                                   const QStringList& operatorCategories,
                                   const QStringList& categoryNames,
                                   const QStringList& categoryRights)
{
    // The same lines as one WriteKeyValue per entry, but in one rewrite: a crash while
    // seeding leaves no half-seeded file. A line that is refused is skipped, as a refused
    // WriteKeyValue would be, but the result tells.
    bool everyLine = true;
    const bool written = editText(userFilePath_, true, [&](UserFileText& text) {
        bool changed = false;
        const auto write = [&](const QString& section, const QString& key, const QString& value) {
            const bool stored = text.writeKeyValue(section, key, value);
            changed |= stored;
            everyLine &= stored;
        };
        for (qsizetype i = 0; i < categoryNames.size(); ++i)
            write(categorySection(), categoryNames[i], categoryRights.value(i));
        for (qsizetype i = 0; i < operatorNames.size(); ++i) {
            write(operatorNames[i], passwordKey(), operatorDigests.value(i));
            write(operatorNames[i], categoryKey(), operatorCategories.value(i));
        }
        return changed;
    });
    return written && everyLine;
}

QString UserFile::ReadOperatorDigest(const QString& operatorName)
{
    return ReadKeyValue(userFilePath_, operatorName, passwordKey());
}

bool UserFile::WriteOperatorDigest(const QString& operatorName, const QString& digest)
{
    return WriteKeyValue(userFilePath_, operatorName, passwordKey(), digest);
}

bool UserFile::WriteOperatorAccount(const QString& operatorName, const QString& digest,
                                    const QString& category)
{
    // Both lines in one rewrite, so an operator is never stored half. An empty category is
    // not written and leaves the operator without one.
    return editText(userFilePath_, true, [&](UserFileText& text) {
        return text.writeKeyValue(operatorName, passwordKey(), digest) &&
               (category.trimmed().isEmpty() ||
                text.writeKeyValue(operatorName, categoryKey(), category));
    });
}

bool UserFile::DeleteOperatorSection(const QString& operatorName)
{
    return DeleteSection(userFilePath_, operatorName);
}

bool UserFile::holdsOperator(const QString& path)
{
    QStringList names;
    if (!ReadSectionNames(path, names))
        return false;
    names.removeOne(categorySection());
    return !names.isEmpty();
}

} // namespace quorvel
