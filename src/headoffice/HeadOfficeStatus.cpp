/*
 * Turns the head office status into the panel's words. A differing log outranks every state, and
 * Pending falls through to the count of facts waiting.
 */
#include "HeadOfficeStatus.h"

namespace quorvel {

QString HeadOfficeStatus::text() const
{
    if (logDiffersFrom > 0)
        return QStringLiteral("总店：记录不符");
    switch (state) {
    case State::Synced:
        return QStringLiteral("总店：已同步");
    case State::Unreachable:
        return QStringLiteral("总店：无法连接");
    case State::Refused:
        return QStringLiteral("总店：拒收 %1 条").arg(refused);
    case State::Unknown:
        return QStringLiteral("总店：待发送数不明");
    case State::Pending:
        break;
    }
    return QStringLiteral("总店：待发送 %1 条").arg(pending);
}

QString HeadOfficeStatus::logDifference() const
{
    // Zero, or any number below it, shows no difference.
    if (logDiffersFrom <= 0)
        return {};
    return QStringLiteral("本店的操作记录与总店保存的不符：第%1条起不同。").arg(logDiffersFrom);
}

} // namespace quorvel
