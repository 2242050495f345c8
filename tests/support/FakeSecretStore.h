#pragma once

#include "platform/SecretStore.h"

#include <QMap>

namespace quorvel::test {

// The desktop's secret store, as a map; `answers` false makes it a store that does not.
class FakeSecretStore final : public SecretStore
{
public:
    Lookup read(const QString& account) override
    {
        if (!answers)
            return {Outcome::Unavailable, {}, QStringLiteral("没有会话总线")};
        if (!kept.contains(account))
            return {Outcome::NotFound, {}, {}};
        return {Outcome::Found, kept.value(account), {}};
    }
    bool write(const QString& account, const QByteArray& secret, QString& reason) override
    {
        if (!answers) {
            reason = QStringLiteral("没有会话总线");
            return false;
        }
        kept.insert(account, secret);
        return true;
    }

    bool answers = true;
    QMap<QString, QByteArray> kept;
};

} // namespace quorvel::test
