#include "Help.h"

#include "platform/DocumentOpener.h"
#include "platform/ProgramFilePath.h"

#include <tuple>

namespace quorvel {

void ShowHelp(DocumentOpener& opener, const QString& programDir)
{
    // The viewer runs on its own; whether it could be started is its own business.
    std::ignore = opener.open(ProgramFilePath(programDir, QStringLiteral("help/index.htm")));
}

} // namespace quorvel
