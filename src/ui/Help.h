#pragma once

#include <QString>

namespace quorvel {

class DocumentOpener;

// "&H.帮助": opens "help/index.htm" of the program directory in the system's viewer and
// returns at once. A missing page is not reported: the viewer says so itself.
void ShowHelp(DocumentOpener& opener, const QString& programDir);

} // namespace quorvel
