#include "BuildSettings.h"

#include "BuildSettingsValues.h"

#include <QtGlobal>

namespace quorvel {
namespace {

QByteArray valueOf(const char* name, const char* builtIn)
{
    // An empty variable counts as unset: an empty pass phrase would protect nothing.
    QByteArray value = qgetenv(name);
    return value.isEmpty() ? QByteArray(builtIn) : value;
}

} // namespace

BuildSettings BuildSettings::current()
{
    return BuildSettings{
        valueOf("QUORVEL_PASSPHRASE", QUORVEL_BUILD_PASSPHRASE),
        QString::fromUtf8(
            valueOf("QUORVEL_INITIAL_ADMIN_DIGEST", QUORVEL_BUILD_INITIAL_ADMIN_DIGEST)),
        QString::fromUtf8(valueOf("QUORVEL_HOMEPAGE", QUORVEL_BUILD_HOMEPAGE)),
        QByteArray(QUORVEL_BUILD_PASSPHRASE),
        !qgetenv("QUORVEL_PASSPHRASE").isEmpty(),
    };
}

} // namespace quorvel
