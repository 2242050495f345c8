/*
 * Sets TZ to the system zone file when TZ is unset and the file exists, then has the C library
 * reload it.
 */
#include "LocalTimeZone.h"

#include <QFileInfo>
#include <QtGlobal>
#include <ctime>

namespace quorvel {

void ReadLocalTimeZoneOnce()
{
    constexpr const char* ZoneFile = "/etc/localtime";
    if (qEnvironmentVariableIsSet("TZ") || !QFileInfo::exists(QString::fromLatin1(ZoneFile)))
        return;
    qputenv("TZ", QByteArray(":") + ZoneFile);
    tzset();
}

} // namespace quorvel
