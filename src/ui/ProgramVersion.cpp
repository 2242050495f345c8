#include "ProgramVersion.h"

namespace quorvel {

QString ProgramVersion()
{
    // Handed in by the build from the project's version.
    return QStringLiteral(QUORVEL_VERSION);
}

QString ProgramTitle(const QString& cafeName)
{
    return QStringLiteral("Quorvel网吧计时 V") + ProgramVersion() + QStringLiteral("  ") + cafeName;
}

} // namespace quorvel
