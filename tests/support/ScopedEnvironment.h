#pragma once

#include <QByteArray>
#include <QList>
#include <optional>
#include <utility>

namespace quorvel::test {

// Environment variables set or removed for a test's scope (libpq's PGHOST, PGSERVICE…) and
// put back as they were when it ends. Set them only while no other thread of the test reads
// them.
class ScopedEnvironment
{
public:
    ScopedEnvironment() = default;
    ~ScopedEnvironment()
    {
        for (auto it = before_.crbegin(); it != before_.crend(); ++it) {
            if (it->second)
                qputenv(it->first.constData(), *it->second);
            else
                qunsetenv(it->first.constData());
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    void set(const QByteArray& name, const QByteArray& value)
    {
        remember(name);
        qputenv(name.constData(), value);
    }
    void unset(const QByteArray& name)
    {
        remember(name);
        qunsetenv(name.constData());
    }

private:
    void remember(const QByteArray& name)
    {
        before_.append({name, qEnvironmentVariableIsSet(name.constData())
                                  ? std::optional<QByteArray>(qgetenv(name.constData()))
                                  : std::nullopt});
    }

    QList<std::pair<QByteArray, std::optional<QByteArray>>> before_;
};

} // namespace quorvel::test
