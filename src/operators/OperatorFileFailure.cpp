#include "OperatorFileFailure.h"

#include "platform/Messages.h"

#include <QDir>

namespace quorvel {

void ShowOperatorFileFailure(Messages& messages, const QString& failed, const QString& path)
{
    messages.show(MessageIcon::Stop, MessageButtons::Ok, QStringLiteral("错误"),
                  failed + QStringLiteral("用户信息没有改动，请检查用户信息文件“") +
                      QDir::toNativeSeparators(path) + QStringLiteral("”是否可以读写。"));
}

} // namespace quorvel
