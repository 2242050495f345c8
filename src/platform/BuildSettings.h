#pragma once

#include <QByteArray>
#include <QString>

namespace quorvel {

// Values fixed when the program is built. Each can be overridden at run time by an
// environment variable of the same name, so an installation can choose its own pass
// phrase without a rebuild. They are never logged or shown.
struct BuildSettings
{
    QByteArray UserFilePassPhrase;      // QUORVEL_PASSPHRASE
    QString InitialAdministratorDigest; // QUORVEL_INITIAL_ADMIN_DIGEST
    QString Homepage;                   // QUORVEL_HOMEPAGE

    [[nodiscard]] static BuildSettings current();
};

} // namespace quorvel
