#pragma once

#include "Messages.h"

namespace quorvel {

// Message boxes over the active window, with the standard buttons of the loaded
// translation (确定, 取消, 是, 否).
class QtMessages final : public Messages
{
public:
    MessageAnswer show(MessageIcon icon, MessageButtons buttons, const QString& title,
                       const QString& text) override;
};

} // namespace quorvel
