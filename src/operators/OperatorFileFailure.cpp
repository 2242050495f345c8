#include "OperatorFileFailure.h"

#include "platform/Messages.h"

#include <QDir>

namespace quorvel {

void ShowOperatorFileFailure(Messages& messages, const QString& failed, const QString& path,
                             WriteTrouble trouble)
{
    const QString file = QDir::toNativeSeparators(path);
    // Told to check the rights of a file that does not decipher, an operator would look
    // in the wrong place.
    if (trouble == WriteTrouble::Unreadable) {
        messages.show(MessageIcon::Stop, MessageButtons::Ok, QStringLiteral("错误"),
                      failed + QStringLiteral("用户信息没有改动：用户信息文件“") + file + u'”' +
                          TroubleWords(trouble) + QStringLiteral("。\n") + TroubleAdvice(trouble));
        return;
    }
    messages.show(MessageIcon::Stop, MessageButtons::Ok, QStringLiteral("错误"),
                  failed + QStringLiteral("用户信息没有改动，请检查用户信息文件“") + file +
                      QStringLiteral("”是否可以读写。"));
}

} // namespace quorvel
