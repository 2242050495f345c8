#pragma once

#include "storage/History.h"

#include <QObject>
#include <QTimer>

namespace quorvel {

class Messages;

// Tells the administrator where the café's log no longer holds its chain (an entry changed,
// removed or moved, or entries cut off before a collection), as the log tab of "历史帐目"
// marks it. Says nothing of a whole log, or of one that cannot be read (which the history
// says itself). The log of a busy café holds millions of entries after a few years: it is
// checked in steps between the window's events, so the counter works on meanwhile.
class ChainBreakNotice final : public QObject
{
    Q_OBJECT

public:
    // How many entries one step checks: some twenty milliseconds of work.
    static constexpr int EntriesPerStep = 5000;

    ChainBreakNotice(Messages& messages, const History* history, QObject* parent = nullptr);

    // Checks the log from its first entry, ending a check still on its way.
    void start();
    // Ends a check on its way without a word: another operator logged in.
    void stop();
    [[nodiscard]] bool checking() const { return steps_.isActive(); }

private:
    void step();

    Messages& messages_;
    const History* history_;
    ChainProgress progress_;
    QTimer steps_;
};

} // namespace quorvel
