#include "Counter.h"

#include "app/DataPassPhraseStart.h"
#include "app/MainWindow.h"
#include "operators/LoginWindow.h"
#include "platform/ProgramFilePath.h"
#include "storage/ProgramFiles.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFont>
#include <QIcon>
#include <QTimer>
#include <functional>
#include <utility>

namespace quorvel {
namespace {

// Runs `then` once, just after the window it watches is first painted.
class AfterFirstPaint final : public QObject
{
public:
    AfterFirstPaint(QWidget& window, std::function<void()> then)
        : QObject(&window), then_(std::move(then))
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && then_) {
            // A zero timer runs after the paint and the flush that puts it on screen.
            QTimer::singleShot(0, this, std::exchange(then_, {}));
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> then_;
};

} // namespace

Counter::Counter(const ProgramPlaces& places, const BuildSettings& build,
                 std::optional<PassPhraseKeepers> keepers)
    : places_(places), programDir_(places.dataDir), build_(build), keepers_(keepers),
      settings_(places.dataDir)
{}

Counter::~Counter()
{
    // A main window that ends before its first paint still logs what happened at the login.
    if (mainWindow_) {
        for (const AuditEntry& entry : std::exchange(pendingEntries_, {}))
            stores_.log(entry);
    }
}

void Counter::prepareApplication()
{
    // A plain CJK face: without it fontconfig may pick a calligraphic one for the Chinese.
    QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 9));
    QApplication::setApplicationName(QStringLiteral("Quorvel网吧计时"));
    // Ties the windows to the desktop entry, for the icon a desktop shows beside them.
    QGuiApplication::setDesktopFileName(QStringLiteral("quorvel"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/quorvel.png")));
}

bool Counter::takeProgramDir()
{
    // A directory still to be made is made now, as the login would make it, so that it
    // holds the lock from the start; one that cannot be made is the login's to report.
    if (!UserFile::EnsureDirectoryPath(programDir_))
        return true;
    const ProgramFiles files(programDir_);
    lock_ = std::make_unique<ProgramLock>(files.lockFilePath());
    switch (lock_->status()) {
    case ProgramLock::Status::Held:
        // No other copy can be writing now: whatever temporary file is there was left.
        files.removeLeftovers();
        return true;
    case ProgramLock::Status::FolderReadOnly:
        // Nothing can be written there, by this copy or another, and nothing removed.
        return true;
    case ProgramLock::Status::HeldByAnother:
        messages_.show(MessageIcon::Information, MessageButtons::Ok, QStringLiteral("信息"),
                       QStringLiteral("程序已经在运行。"));
        return false;
    case ProgramLock::Status::Failed:
        break;
    }
    messages_.show(MessageIcon::Stop, MessageButtons::Ok, QStringLiteral("错误"),
                   QStringLiteral("无法锁定程序文件夹：文件“") +
                       QDir::toNativeSeparators(files.lockFilePath()) +
                       QStringLiteral("”不能建立或锁定。为免两个程序同时改写数据，程序没有启动。"
                                      "请检查这个文件和它所在的文件夹。"));
    return false;
}

bool Counter::start()
{
    if (!takeProgramDir())
        return false;
    // Chosen once the folder is this copy's alone: a move to a pass phrase of its own
    // rewrites every file.
    QString passPhraseNotice;
    if (keepers_) {
        DataPassPhraseStart passPhraseStart(programDir_, build_, *keepers_, messages_);
        std::optional<QByteArray> passPhrase = passPhraseStart.choose();
        if (!passPhrase)
            return false;
        build_.UserFilePassPhrase = std::move(*passPhrase);
        passPhraseNotice = passPhraseStart.notice();
    }
    userFile_.emplace(places_.dataDir, build_.UserFilePassPhrase);
    loginWindow_ = std::make_unique<LoginWindow>(
        OperatorServices{*userFile_, messages_, fileDialogs_, exit_, CurrentOperator,
                         build_.InitialAdministratorDigest, programDir_,
                         [this](const QString& action, const QString& details) {
                             logOperatorAction(action, details);
                         },
                         &chainBreak_},
        LoginHost{[this] { return mainWindow_ != nullptr; }, [this] { loadMainWindow(); },
                  [this](const QString& text) { mainWindow_->setPanelText(0, text); }},
        nullptr, LoginWindow::ListLoading::Deferred);
    // The operator file's key takes a good part of a second to derive: it is derived on a
    // worker thread once the login window is on screen, so that it takes neither processor
    // nor memory from the window's own start. The window reads its lists when the key is
    // ready, or at a login attempt that comes sooner.
    new AfterFirstPaint(*loginWindow_, [this] {
        prepareOperatorFileKey();
        prepareDatabaseKeys();
    });
    // Deferred, the window reads nothing yet, so it is always created; should its lists
    // fail to load, it says why and hides again.
    loginWindow_->show();
    // In front of the login window, which waits behind it.
    if (!passPhraseNotice.isEmpty())
        messages_.notify(MessageIcon::Information, QStringLiteral("数据口令"), passPhraseNotice);
    return true;
}

void Counter::prepareOperatorFileKey()
{
    userFile_->prepareKey([this] {
        // Called on the worker thread; the window is touched on the main thread only.
        QMetaObject::invokeMethod(
            &keyReadyReceiver_,
            [this] {
                // A window closed meanwhile, or already logged in, reads nothing more.
                if (loginWindow_ && loginWindow_->isVisible())
                    loginWindow_->loadOperatorLists();
            },
            Qt::QueuedConnection);
    });
}

void Counter::prepareDatabaseKeys()
{
    // The main window opens the databases right after the login; their keys are derived
    // meanwhile, side by side, instead of one after the other once the operator is in.
    for (const QString& name : {TimingTable::fileName(), Ledger::fileName(), History::fileName()})
        stores_.prepareKey(ProgramFilePath(programDir_, name), build_.UserFilePassPhrase);
    databaseKeysPrepared_ = true;
}

bool Counter::databaseKeysReady() const
{
    return databaseKeysPrepared_ && stores_.preparedKeysReady();
}

void Counter::loadMainWindow()
{
    mainWindow_ = std::make_unique<MainWindow>(CounterServices{
        settings_, *userFile_, stores_, table_, messages_, fileDialogs_, clock_, sound_, opener_,
        skins_, exit_, CurrentOperator, places_, build_.UserFilePassPhrase, build_.Homepage,
        build_.InitialAdministratorDigest, printer_, &chainBreak_});
    mainWindow_->show();
    // The history opened with the main window: what happened at the login goes in once the
    // window is on screen, so that the operator does not wait for the synced commits; the
    // entries keep their order and their times.
    new AfterFirstPaint(*mainWindow_, [this] {
        mainWindowPainted_ = true;
        for (const AuditEntry& entry : std::exchange(pendingEntries_, {}))
            stores_.log(entry);
    });
}

void Counter::logOperatorAction(const QString& action, const QString& details)
{
    const AuditEntry entry{clock_.now(), CurrentOperator, action, QString(), details};
    if (mainWindowPainted_)
        stores_.log(entry);
    else
        pendingEntries_.append(entry);
}

} // namespace quorvel
