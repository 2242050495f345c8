#pragma once

#include <QByteArray>
#include <QString>

namespace quorvel {

// Values fixed when the program is built. Each can be overridden at run time by an
// environment variable of the same name, so an installation can choose its own pass
// phrase without a rebuild. They are never logged or shown.
struct BuildSettings
{
    // The pass phrase of the café's files: QUORVEL_PASSPHRASE when the environment gives
    // one, else the built-in one, which is public. The start replaces the built-in one
    // with the data folder's own.
    QByteArray UserFilePassPhrase;      // QUORVEL_PASSPHRASE
    QString InitialAdministratorDigest; // QUORVEL_INITIAL_ADMIN_DIGEST
    QString Homepage;                   // QUORVEL_HOMEPAGE
    // The built-in pass phrase, under which files made before the data folders had pass
    // phrases of their own still lie.
    QByteArray BuiltInPassPhrase;
    // Whether QUORVEL_PASSPHRASE chose the pass phrase: it then wins over every other.
    bool PassPhraseChosen = false;

    [[nodiscard]] static BuildSettings current();
};

} // namespace quorvel
