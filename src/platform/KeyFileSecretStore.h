#pragma once

#include "platform/SecretStore.h"

#include <QString>

namespace quorvel {

// Keeps pass phrases in key files of the owner alone, where no secret store of the desktop
// answers: one file per account in a folder of mode 0700, each file 0600 from its first
// byte. The file is named by the SHA-256 of the account, so that any path makes a plain
// file name, and holds the secret's bytes as they are.
class KeyFileSecretStore final : public SecretStore
{
public:
    explicit KeyFileSecretStore(QString folder);

    // "~/.config/Quorvel/keys" (under $XDG_CONFIG_HOME where it is set).
    [[nodiscard]] static QString defaultFolder();

    // The key file of `account`, whether it exists or not.
    [[nodiscard]] QString pathFor(const QString& account) const;

    // A key file that others may read is read, and then closed to them (0600).
    [[nodiscard]] Lookup read(const QString& account) override;
    // Makes the folder (0700, and the folders above it that are missing), or closes an
    // existing one to others, then replaces the key file atomically.
    [[nodiscard]] bool write(const QString& account, const QByteArray& secret,
                             QString& reason) override;

private:
    QString folder_;
};

} // namespace quorvel
