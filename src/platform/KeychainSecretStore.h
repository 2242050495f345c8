#pragma once

#include "platform/SecretStore.h"

#include <QString>
#include <chrono>

namespace quorvel {

// Keeps pass phrases in the desktop's secret store (the Secret Service of GNOME's keyring
// or KWallet, reached through QtKeychain), under `service` and the account as given. Never
// the plain-text file QtKeychain can fall back to.
//
// Each call waits for its answer in a local event loop (user input is held back meanwhile)
// and gives up after `timeout`: a keyring whose unlock prompt nobody answers, or a store
// that does not reply, counts as Unavailable rather than holding up the start. Call it
// from the main thread, with the application object made: the answers arrive through the
// GLib main loop that Qt's event loop runs.
class KeychainSecretStore final : public SecretStore
{
public:
    static constexpr std::chrono::milliseconds DefaultTimeout{20'000};

    explicit KeychainSecretStore(QString service = QStringLiteral("Quorvel"),
                                 std::chrono::milliseconds timeout = DefaultTimeout);

    [[nodiscard]] Lookup read(const QString& account) override;
    [[nodiscard]] bool write(const QString& account, const QByteArray& secret,
                             QString& reason) override;

private:
    QString service_;
    std::chrono::milliseconds timeout_;
};

} // namespace quorvel
