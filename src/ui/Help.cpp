#include "Help.h"

#include "platform/DocumentOpener.h"
#include "platform/Messages.h"

#include <QDir>
#include <QFileInfo>

namespace quorvel {

void ShowHelp(DocumentOpener& opener, Messages& messages, const ProgramPlaces& places)
{
    const QString page = places.sharedFile(QStringLiteral("help/index.htm"));
    const QString shown = QDir::toNativeSeparators(page);
    // A viewer would open a missing page as an empty window, or as an error of its own.
    if (!QFileInfo(page).isFile()) {
        messages.show(MessageIcon::Exclamation, MessageButtons::Ok, QStringLiteral("帮助"),
                      QStringLiteral("找不到帮助文件“") + shown +
                          QStringLiteral("”。请重新安装本程序，或者把帮助文件复制到那里。"));
        return;
    }
    opener.open(page, [&messages, shown](const QString& reason) {
        messages.show(MessageIcon::Exclamation, MessageButtons::Ok, QStringLiteral("帮助"),
                      QStringLiteral("无法打开帮助文件“") + shown + QStringLiteral("”：") + reason +
                          QStringLiteral("。\n可以用浏览器直接打开这个文件。"));
    });
}

} // namespace quorvel
