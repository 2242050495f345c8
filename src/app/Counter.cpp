#include "Counter.h"

#include "app/MainWindow.h"

namespace quorvel {

Counter::Counter(const QString& programDir, const BuildSettings& build)
    : programDir_(programDir), build_(build), settings_(programDir),
      userFile_(programDir, build.UserFilePassPhrase)
{
}

Counter::~Counter() = default;

void Counter::start()
{
    // Until the login window exists the program starts with no operator logged in, so
    // every guarded command is refused.
    mainWindow_ = std::make_unique<MainWindow>(CounterServices{
        settings_, userFile_, databases_, table_, messages_, fileDialogs_, clock_, sound_, opener_,
        skins_, exit_, CurrentOperator, programDir_, build_.UserFilePassPhrase, build_.Homepage});
    mainWindow_->show();
}

} // namespace quorvel
