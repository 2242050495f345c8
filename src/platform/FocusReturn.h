#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

class QWidget;

namespace quorvel {

// When a dialog or a message box closes, the focus goes back where the operator was: to a
// modal window still open beneath it, else to the window that was active when it opened,
// whose control with the focus then takes it again. Qt leaves this to the window manager:
// without one nobody does it, and openbox gives up when a dialog closes right behind its
// message box. No window of the program had the focus then, and the next keys went
// nowhere.
class FocusReturn final : public QObject
{
public:
    // Watches every window of the application while it lives. `home` takes the focus when
    // the window to go back to has gone too.
    explicit FocusReturn(QWidget& home);
    ~FocusReturn() override;
    FocusReturn(const FocusReturn&) = delete;
    FocusReturn& operator=(const FocusReturn&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void giveBack(const QPointer<QWidget>& openedFrom);

    QPointer<QWidget> home_;
    // Each modal window open, with the window that was active when it opened.
    QHash<const QObject*, QPointer<QWidget>> openedFrom_;
};

} // namespace quorvel
