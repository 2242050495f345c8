#include "HeadOfficeStatus.h"

namespace quorvel {

QString HeadOfficeStatus::text() const
{
    switch (state) {
    case State::Synced:
        return QStringLiteral("总店：已同步");
    case State::Unreachable:
        return QStringLiteral("总店：无法连接");
    case State::Pending:
        break;
    }
    return QStringLiteral("总店：待发送 %1 条").arg(pending);
}

} // namespace quorvel
