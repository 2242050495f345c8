#include "KeyFileSecretStore.h"

#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <cerrno>
#include <sys/stat.h>
#include <utility>

namespace quorvel {
namespace {

// A pass phrase is a line of text; anything much longer is not a key file of ours.
constexpr qint64 MaximumKeySize = 4096;

constexpr mode_t GroupAndOthers = 077;

// Makes `folder` and every missing folder above it with mode 0700, as the XDG base
// directory rules ask for ~/.config, and closes an existing `folder` to group and others.
bool makePrivateFolder(const QString& folder, QString& reason)
{
    QStringList missing;
    for (QString path = QDir::cleanPath(QDir(folder).absolutePath()); !QFileInfo::exists(path);
         path = QFileInfo(path).path())
        missing.prepend(path);
    for (const QString& path : std::as_const(missing)) {
        if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST) {
            reason = QStringLiteral("无法建立存放密钥的文件夹 %1").arg(path);
            return false;
        }
    }
    const QByteArray path = QFile::encodeName(folder);
    struct stat status
    {};
    if (::stat(path.constData(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        reason = QStringLiteral("无法建立存放密钥的文件夹 %1").arg(folder);
        return false;
    }
    if ((status.st_mode & GroupAndOthers) != 0 && ::chmod(path.constData(), 0700) != 0) {
        reason = QStringLiteral("无法把存放密钥的文件夹 %1 设为只有本账户可以访问").arg(folder);
        return false;
    }
    return true;
}

} // namespace

KeyFileSecretStore::KeyFileSecretStore(QString folder) : folder_(std::move(folder)) {}

QString KeyFileSecretStore::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Quorvel/keys");
}

QString KeyFileSecretStore::pathFor(const QString& account) const
{
    return folder_ + QLatin1Char('/') +
           QString::fromLatin1(
               QCryptographicHash::hash(account.toUtf8(), QCryptographicHash::Sha256).toHex());
}

SecretStore::Lookup KeyFileSecretStore::read(const QString& account)
{
    const QString path = pathFor(account);
    RegularFileContents contents = readRegularFile(path, MaximumKeySize);
    switch (contents.status) {
    case RegularFileContents::Status::Missing:
        return {Outcome::NotFound, {}, {}};
    case RegularFileContents::Status::Unreadable:
        return {Outcome::Unavailable, {}, QStringLiteral("无法读取密钥文件 %1").arg(path)};
    case RegularFileContents::Status::Ok:
        break;
    }
    // Written as a whole or not at all, a key file is never empty unless someone emptied it.
    if (contents.bytes.isEmpty())
        return {Outcome::Unavailable, {}, QStringLiteral("密钥文件 %1 是空的").arg(path)};
    // A file that others could read has been exposed already; closing it stops it
    // being read again. It stays usable whether or not that succeeds.
    const QByteArray encoded = QFile::encodeName(path);
    struct stat status
    {};
    if (::lstat(encoded.constData(), &status) == 0 && S_ISREG(status.st_mode) &&
        (status.st_mode & GroupAndOthers) != 0)
        ::chmod(encoded.constData(), 0600);
    return {Outcome::Found, std::move(contents.bytes), {}};
}

bool KeyFileSecretStore::write(const QString& account, const QByteArray& secret, QString& reason)
{
    if (!makePrivateFolder(folder_, reason))
        return false;
    const QString path = pathFor(account);
    if (!writeOwnerOnlyFileAtomically(path, secret)) {
        reason = QStringLiteral("无法写入密钥文件 %1").arg(path);
        return false;
    }
    return true;
}

} // namespace quorvel
