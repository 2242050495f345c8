#include "Help.h"

#include "platform/DocumentOpener.h"

#include <tuple>

namespace quorvel {

void ShowHelp(DocumentOpener& opener, const ProgramPlaces& places)
{
    // The viewer runs on its own; whether it could be started is its own business.
    std::ignore = opener.open(places.sharedFile(QStringLiteral("help/index.htm")));
}

} // namespace quorvel
