#include "DataDirectory.h"

#include "platform/ProgramFilePath.h"
#include "storage/UserFile.h"

#include <QFileInfo>

namespace quorvel {

DataDirectory::Status DataDirectory::prepare(const ProgramPlaces& places)
{
    if (!UserFile::EnsureDirectoryPath(places.dataDir))
        return Status::CannotCreate;
    if (places.kind != ProgramPlaces::Kind::Installed)
        return Status::Ready;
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
