#pragma once

#include "headoffice/HeadOfficeLink.h"
#include "headoffice/HeadOfficeSettings.h"
#include "headoffice/HeadOfficeStatus.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

class QLabel;
class QStatusBar;

namespace quorvel {

class History;
class Messages;
class SettingsFile;

// The café as a branch of its chain, as the section "总店" of "mine.ini" names the head
// office: while it does, the history queues every fact, a link sends them, and a panel of
// the status bar tells how far they got, or that the café's log differs from what the head
// office holds (said once in a message too). A café on its own has none of it.
class HeadOfficeBranch final : public QObject
{
    Q_OBJECT

public:
    // The panel goes at `panelIndex` among the bar's widgets.
    HeadOfficeBranch(const SettingsFile& settings, History& history, Messages& messages,
                     QStatusBar& bar, int panelIndex, SenderTiming timing = {});
    // Ends the link's thread; what it had on its way is sent again at the next start.
    ~HeadOfficeBranch() override;

    // Follows the section as the file holds it now: at start, and after the settings
    // dialog, where a changed section starts a new link (or ends the old one). The problem
    // of new settings that cannot be used, for the operator; empty when they can, when
    // there are none, or when nothing changed.
    [[nodiscard]] QString follow();
    // Facts were queued: sent now rather than at the link's next look.
    void wake();
    // "测试连接" reached the head office: the facts it refused are sent again.
    void retryRefused();

private:
    void show(const HeadOfficeStatus& status);

    const SettingsFile& settings_;
    History& history_;
    Messages& messages_;
    QStatusBar& bar_;
    int panelIndex_;
    SenderTiming timing_;
    std::optional<HeadOfficeSettings> followed_;
    std::unique_ptr<HeadOfficeLink> link_;
    // "面板4", while a head office is named; the status bar owns it.
    QPointer<QLabel> panel_;
    bool toldLogDiffers_ = false;
};

} // namespace quorvel
