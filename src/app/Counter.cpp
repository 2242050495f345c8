#include "Counter.h"

#include "app/MainWindow.h"
#include "operators/LoginWindow.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace quorvel {

Counter::Counter(const QString& programDir, const BuildSettings& build)
    : programDir_(programDir), build_(build), settings_(programDir),
      userFile_(programDir, build.UserFilePassPhrase)
{}

Counter::~Counter() = default;

void Counter::PrepareApplication(QTranslator& qtTexts)
{
    // A plain CJK face: without it fontconfig may pick a calligraphic one for the Chinese.
    QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 9));
    QApplication::setApplicationName(QStringLiteral("Quorvel网吧计时"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/quorvel.png")));

    // Qt's own Chinese texts, so that standard buttons read 确定, 取消, 是, 否.
    if (qtTexts.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qt"),
                     QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);
}

void Counter::start()
{
    // The operator file's key takes a good part of a second to derive: it is derived on a
    // worker thread while the login window is already on screen. The window reads its
    // lists when the key is ready, or at a login attempt that comes sooner.
    userFile_.PrepareKey([this] {
        // Called on the worker thread; the window is touched on the main thread only.
        QMetaObject::invokeMethod(
            &keyReadyReceiver_,
            [this] {
                // A window closed meanwhile, or already logged in, reads nothing more.
                if (loginWindow_ && loginWindow_->isVisible())
                    loginWindow_->LoadOperatorLists();
            },
            Qt::QueuedConnection);
    });
    loginWindow_ = std::make_unique<LoginWindow>(
        OperatorServices{userFile_, messages_, fileDialogs_, exit_, CurrentOperator,
                         build_.InitialAdministratorDigest},
        LoginHost{[this] { return mainWindow_ != nullptr; }, [this] { LoadMainWindow(); },
                  [this](const QString& text) { mainWindow_->setPanelText(0, text); }},
        nullptr, LoginWindow::ListLoading::Deferred);
    // Deferred, the window reads nothing yet, so it is always created; should its lists
    // fail to load, it says why and hides again.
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
