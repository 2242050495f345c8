#include "DataDirectory.h"

#include "platform/ProgramFilePath.h"
#include "storage/History.h"
#include "storage/Ledger.h"
#include "storage/TimingTable.h"
#include "storage/UserFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quorvel {

namespace {

constexpr QFileDevice::Permissions OwnerOnly =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

} // namespace

DataDirectory::Status DataDirectory::prepare(const ProgramPlaces& places)
{
    const QFileInfo dir(places.dataDir);
    if (!dir.exists()) {
        // Its parents as the system makes them; the directory itself private from the start.
        if (!QDir().mkpath(dir.absolutePath()) || !QDir().mkdir(places.dataDir, OwnerOnly))
            return Status::CannotCreate;
    }
    if (!UserFile::EnsureDirectoryPath(places.dataDir))
        return Status::CannotCreate;
    if (places.kind != ProgramPlaces::Kind::Installed)
        return Status::Ready;
    // Older copies made it readable by every account. Should the mode not change (a folder
    // of another owner), the program still works in it.
    (void)QFile::setPermissions(places.dataDir, OwnerOnly);
    // A café that has its operators or settings here already keeps them as they are; a
    // first start that could not write the demo settings tries again on the next.
    for (const QString& name : {SettingsFile::fileName(), UserFile::fileName()}) {
        if (QFileInfo::exists(ProgramFilePath(places.dataDir, name)))
            return Status::Ready;
    }
    if (!SettingsFile(places.dataDir).writeSettings(demoSettings()))
        return Status::CannotWriteSettings;
    return Status::Prepared;
}

QStringList DataDirectory::readableByOthers(const QString& dataDir)
{
    // Behind a folder that lets nobody else in, a file's own mode does not matter.
    constexpr QFileDevice::Permissions enter = QFileDevice::ExeGroup | QFileDevice::ExeOther;
    const QFileDevice::Permissions folder = QFileInfo(dataDir).permissions();
    QStringList readable;
    if (!(folder & enter))
        return readable;
    for (const QString& name :
         {UserFile::fileName(), TimingTable::fileName(), Ledger::fileName(), History::fileName()}) {
        const QFileInfo file(ProgramFilePath(dataDir, name));
        const QFileDevice::Permissions mode = file.permissions();
        if (file.exists() && ((mode & QFileDevice::ReadGroup && folder & QFileDevice::ExeGroup) ||
                              (mode & QFileDevice::ReadOther && folder & QFileDevice::ExeOther)))
            readable.append(name);
    }
    return readable;
}

QList<SettingChange> DataDirectory::demoSettings()
{
    return {
        {QStringLiteral("基本"), QStringLiteral("名称"), QStringLiteral("示例网吧")},
        {QStringLiteral("基本"), QStringLiteral("机器"), QStringLiteral("20")},
        {QStringLiteral("费率"), QStringLiteral("最小费率"), QStringLiteral("2")},
        {QStringLiteral("费率"), QStringLiteral("最小时间"), QStringLiteral("60")},
        {QStringLiteral("费率"), QStringLiteral("类型"), QStringLiteral("1")},
    };
}

} // namespace quorvel
