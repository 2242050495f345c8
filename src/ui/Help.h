#pragma once

#include "platform/ProgramPlaces.h"

namespace quorvel {

class DocumentOpener;
class Messages;

// "&H.帮助": opens "help/index.htm" in the system's viewer (the café's own page in the data
// directory, else the one the program came with) and returns at once. A page that is
// missing, or that no viewer could show, is told with the file's name.
void ShowHelp(DocumentOpener& opener, Messages& messages, const ProgramPlaces& places);

} // namespace quorvel
