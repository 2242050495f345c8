#include "ChainBreakNotice.h"

#include "platform/Messages.h"
#include "storage/History.h"

namespace quorvel {

void TellChainBreak(Messages& messages, const History& history)
{
    if (!history.isOpen())
        return;
    const ChainCheck chain = history.checkChain();
    if (!chain.readable || chain.intact)
        return;
    QString place = QStringLiteral("从第一条起");
    if (chain.lastGoodEntry > 0) {
        place = QStringLiteral("在第%1条").arg(chain.lastGoodEntry);
        if (const std::optional<LoggedEntry> logged = history.entry(chain.lastGoodEntry))
            place += QStringLiteral("（") +
                     logged->entry.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                     QStringLiteral("）");
        place += QStringLiteral("之后");
    }
    messages.show(MessageIcon::Exclamation, MessageButtons::Ok, QStringLiteral("警告"),
                  QStringLiteral("操作记录") + place +
                      QStringLiteral("被改动过：有记录被修改、删除或调换了位置。"
                                     "请在“历史帐目”的“操作记录”里查看。"));
}

} // namespace quorvel
