/*
 * Runs the audit log's chain check in slices on a zero-interval timer, all sharing one progress_,
 * and warns once a finished check finds a readable log whose chain is broken. start resets the
 * progress and starts the timer, each step checks EntriesPerStep more entries, and stop or a
 * closed history ends the check.
 */
#include "ChainBreakNotice.h"

#include "platform/Messages.h"

namespace quorvel {

ChainBreakNotice::ChainBreakNotice(Messages& messages, const History* history, QObject* parent)
    : QObject(parent), messages_(messages), history_(history)
{
    // A zero interval fires once the pending events are handled, so each slice runs between the
    // window's own events.
    steps_.setInterval(0);
    connect(&steps_, &QTimer::timeout, this, &ChainBreakNotice::step);
}

void ChainBreakNotice::start()
{
    progress_ = {};
    if (history_ && history_->isOpen())
        steps_.start();
}

void ChainBreakNotice::stop()
{
    steps_.stop();
}

void ChainBreakNotice::step()
{
    // The history can close between two steps; the check then ends without a warning.
    if (!history_->isOpen()) {
        steps_.stop();
        return;
    }
    history_->auditLog().checkChainStep(progress_, EntriesPerStep);
    if (!progress_.done)
        return;
    steps_.stop();
    const ChainCheck& chain = progress_.check;
    if (!chain.readable || chain.intact)
        return;
    QString place = QStringLiteral("从第一条起");
    // With lastGoodEntry 0 the text says the change begins at the first entry; with 120 it names
    // entry 120, adds its time when that entry can be read, then "之后".
    if (chain.lastGoodEntry > 0) {
        place = QStringLiteral("在第%1条").arg(chain.lastGoodEntry);
        if (const std::optional<LoggedEntry> logged =
                history_->auditLog().entry(chain.lastGoodEntry))
            place += QStringLiteral("（") +
                     logged->entry.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                     QStringLiteral("）");
        place += QStringLiteral("之后");
    }
    messages_.show(MessageIcon::Exclamation, MessageButtons::Ok, QStringLiteral("警告"),
                   QStringLiteral("操作记录") + place +
                       QStringLiteral("被改动过：有记录被修改、删除或调换了位置。"
                                      "请在“历史帐目”的“操作记录”里查看。"));
}

} // namespace quorvel
