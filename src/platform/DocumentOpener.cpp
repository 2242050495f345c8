#include "DocumentOpener.h"

#include <QDesktopServices>
#include <QUrl>

namespace quorvel {

bool QtDocumentOpener::open(const QString& path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace quorvel
