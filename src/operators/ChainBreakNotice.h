#pragma once

namespace quorvel {

class History;
class Messages;

// Tells where the café's log no longer holds its chain (an entry changed, removed or moved,
// or entries cut off before a collection), as the log tab of "历史帐目" marks it. Says
// nothing of a whole log, or of one that cannot be read (which the history says itself).
void TellChainBreak(Messages& messages, const History& history);

} // namespace quorvel
