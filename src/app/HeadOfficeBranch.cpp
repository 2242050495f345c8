#include "HeadOfficeBranch.h"

#include "platform/Messages.h"
#include "storage/History.h"
#include "storage/SettingsFile.h"

#include <QLabel>
#include <QStatusBar>

namespace quorvel {

HeadOfficeBranch::HeadOfficeBranch(const SettingsFile& settings, History& history,
                                   Messages& messages, QStatusBar& bar, int panelIndex,
                                   SenderTiming timing)
    : settings_(settings), history_(history), messages_(messages), bar_(bar),
      panelIndex_(panelIndex), timing_(timing)
{}

HeadOfficeBranch::~HeadOfficeBranch()
{
    link_.reset();
    delete panel_;
}

QString HeadOfficeBranch::follow()
{
    std::optional<HeadOfficeSettings> settings = HeadOfficeSettings::read(settings_);
    if (link_ && settings == followed_)
        return {};
    // The old link's batch on its way, if any, stays in the outbox for the new one.
    link_.reset();
    followed_ = std::move(settings);
    // Settings that cannot be used still queue: the facts wait on this side until they are
    // mended, rather than never reaching the head office.
    history_.outbox().setQueueing(followed_.has_value());
    if (!followed_) {
        delete panel_;
        return {};
    }
    if (!panel_) {
        panel_ = new QLabel(&bar_);
        panel_->setObjectName(QStringLiteral("面板4"));
        // As wide as its text, which the bar's last panel makes room for.
        bar_.insertWidget(panelIndex_, panel_);
    }
    link_ = std::make_unique<HeadOfficeLink>(history_.outbox(), *followed_, timing_);
    link_->anchorLog(history_);
    connect(link_.get(), &HeadOfficeLink::statusChanged, this, &HeadOfficeBranch::show);
    link_->start();
    show(link_->status());
    return followed_->problem();
}

void HeadOfficeBranch::wake()
{
    if (link_)
        link_->wake();
}

void HeadOfficeBranch::retryRefused()
{
    if (link_)
        link_->retryRefused();
}

void HeadOfficeBranch::show(const HeadOfficeStatus& status)
{
    if (!panel_)
        return;
    panel_->setText(status.text());
    const QString difference = status.logDifference();
    QStringList tip{difference, status.reason};
    tip.removeAll(QString());
    panel_->setToolTip(tip.join(u'\n'));
    if (difference.isEmpty() || toldLogDiffers_)
        return;
    // Said once, whenever the comparison finds it: without stopping the counter's timers.
    toldLogDiffers_ = true;
    messages_.notify(MessageIcon::Exclamation, QStringLiteral("总店"), difference);
}

} // namespace quorvel
