#pragma once

#include "Messages.h"

#include <QList>
#include <QPointer>

class QMessageBox;

namespace quorvel {

// Message boxes over the active window, with the standard buttons of the loaded
// translation (确定, 取消, 是, 否).
class QtMessages final : public Messages
{
public:
    QtMessages() = default;
    ~QtMessages() override;
    QtMessages(const QtMessages&) = delete;
    QtMessages& operator=(const QtMessages&) = delete;

    MessageAnswer show(MessageIcon icon, MessageButtons buttons, const QString& title,
                       const QString& text) override;
    void notify(MessageIcon icon, const QString& title, const QString& text) override;

private:
    // The notices still open; each deletes itself when closed, the rest go with us.
    QList<QPointer<QMessageBox>> notices_;
};

} // namespace quorvel
