#pragma once

#include <QByteArray>
#include <QString>

namespace quorvel {

// Where the program keeps the pass phrase of a data folder: the desktop's secret store, or
// a key file of the owner alone where no secret store answers. Tests put in a stand-in.
class SecretStore
{
public:
    enum class Outcome { Found, NotFound, Unavailable };
    struct Lookup
    {
        Outcome outcome = Outcome::Unavailable;
        QByteArray secret; // only with Found
        QString reason;    // with Unavailable: why, in Chinese, for the operator
    };

    virtual ~SecretStore() = default;

    // `account` is the data folder's canonical path.
    [[nodiscard]] virtual Lookup read(const QString& account) = 0;
    // False when the secret could not be kept (with `reason` set to why, in Chinese).
    [[nodiscard]] virtual bool write(const QString& account, const QByteArray& secret,
                                     QString& reason) = 0;
};

} // namespace quorvel
