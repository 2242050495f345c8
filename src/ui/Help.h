#pragma once

#include "platform/ProgramPlaces.h"

namespace quorvel {

class DocumentOpener;

// "&H.帮助": opens "help/index.htm" in the system's viewer (the café's own page in the data
// directory, else the one the program came with) and returns at once. A missing page is
// not reported: the viewer says so itself.
void ShowHelp(DocumentOpener& opener, const ProgramPlaces& places);

} // namespace quorvel
