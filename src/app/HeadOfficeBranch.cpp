#include "HeadOfficeBranch.h"

#include "storage/Outbox.h"
#include "storage/SettingsFile.h"

#include <QLabel>
#include <QStatusBar>

namespace quorvel {

HeadOfficeBranch::HeadOfficeBranch(const SettingsFile& settings, Outbox& outbox, QStatusBar& bar,
                                   int panelIndex, SenderTiming timing)
    : settings_(settings), outbox_(outbox), bar_(bar), panelIndex_(panelIndex), timing_(timing)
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
    outbox_.setQueueing(followed_.has_value());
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
    link_ = std::make_unique<HeadOfficeLink>(outbox_, *followed_, timing_);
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
    panel_->setToolTip(status.reason);
}

} // namespace quorvel
