#include "Counter.h"

#include "app/MainWindow.h"
#include "operators/LoginWindow.h"

namespace quorvel {

Counter::Counter(const QString& programDir, const BuildSettings& build)
    : programDir_(programDir), build_(build), settings_(programDir),
      userFile_(programDir, build.UserFilePassPhrase)
{}

Counter::~Counter() = default;

void Counter::start()
{
    loginWindow_ = std::make_unique<LoginWindow>(
        OperatorServices{userFile_, messages_, fileDialogs_, exit_, CurrentOperator,
                         build_.InitialAdministratorDigest},
        LoginHost{[this] { return mainWindow_ != nullptr; }, [this] { LoadMainWindow(); },
                  [this](const QString& text) { mainWindow_->setPanelText(0, text); }});
    // Without its directory the operator file cannot be kept: the program is ending.
    if (loginWindow_->created())
        loginWindow_->show();
}

void Counter::LoadMainWindow()
{
    mainWindow_ = std::make_unique<MainWindow>(CounterServices{
        settings_, userFile_, databases_, table_, messages_, fileDialogs_, clock_, sound_, opener_,
        skins_, exit_, CurrentOperator, programDir_, build_.UserFilePassPhrase, build_.Homepage,
        build_.InitialAdministratorDigest});
    mainWindow_->show();
}

} // namespace quorvel
