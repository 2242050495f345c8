/*
 * Drives the operator login window through Qt Test and checks what each way of using it leaves
 * behind: the boxes shown, the current operator, the host's loads and panel text, the log lines,
 * whether the program ends, and the stored operator file. init gives every test slot a fresh
 * temporary program directory and a Station on it, and cleanup destroys the station before
 * checking that no window stays open. A test opens a LoginWindow on a recording host or on the
 * real main-window host, acts on its controls by object name, and compares the outcome. Any answer
 * a message box needs is queued with answerNext before the action that shows the box.
 */
#include "Desk.h"
#include "ModalStep.h"
#include "RecordingPrintEngine.h"
#include "ScriptedFileDialogs.h"
#include "ScriptedMessages.h"
#include "TestDoubles.h"
#include "TestKeyLimits.h"
#include "TestProgramDir.h"
#include "UserFileTrouble.h"
#include "app/CounterServices.h"
#include "app/MainWindow.h"
#include "operators/ChainBreakNotice.h"
#include "operators/LoginWindow.h"
#include "operators/OperatorCommands.h"
#include "platform/EncipheredFile.h"
#include "platform/Gbk.h"
#include "platform/PasswordDigest.h"
#include "sessions/MachineTableModel.h"
#include "storage/RecordDatabases.h"
#include "storage/RecordStores.h"
#include "storage/SettingsFile.h"
#include "storage/UserFile.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <memory>
#include <sqlite3.h>

using namespace quorvel;
using namespace quorvel::test;
using namespace Qt::StringLiterals;

namespace {

// The operator file is read back and the record databases are opened with the same pass phrase the
// desk uses, so the tests can decipher what the program stored.
const QByteArray& PassPhrase = DeskPassPhrase;
// Given to the Desk and to every seeding, so the default administrator's stored digest matches the
// password the tests type to log in.
const QString AdminDigest = u"21232f297a57a5a743894a0e4a801fc3"_s; // "admin"
// Seeded as 老板's digest through digestOf and typed to log in as him; it is not ASCII, so the
// digest is taken of non-ASCII text.
const QString BossPassword = u"老板的口令"_s;

// What the first and second wrong password of one showing bring up; the window stays open after
// it.
const QString TryAgain =
    describe(MessageIcon::Information, u"错误"_s, u"用户口令不正确，请重新输入！"_s);
// What the third wrong password of one showing brings up; the window then closes.
const QString Intruder =
    describe(MessageIcon::Exclamation, u"错误"_s, u"用户口令不正确，请勿非法登录！"_s);

// Gives an empty string when PasswordDigest produces no value, so a seeding always receives a
// string.
QString digestOf(const QString& password)
{
    return PasswordDigest(password).value_or(QString());
}

// The owners the program creates once, on one program directory, with the platform's
// stand-ins. The login window's host is either a recording one or the real main window.
struct Station : Desk
{
    // The digest handed to the Desk is the one written for 超级管理员 when an empty file is seeded, as
    // firstStartSeedsTheDefaultContent expects.
    explicit Station(const QString& dir) : Desk(dir, AdminDigest) {}

    // A host that never builds a main window: it reports whether one is loaded, counts loads and
    // marks the window loaded, and collects panel texts so the tests can compare loads and panels.
    LoginHost recordingHost()
    {
        // Tests set mainWindowLoaded beforehand to play a later login, where the main window
        // already exists.
        return {[this] { return mainWindowLoaded; },
                [this] {
                    ++loads;
                    mainWindowLoaded = true;
                },
                [this](const QString& text) { panels.append(text); }};
    }

    // What the program itself does: the main window is created by the first login.
    LoginHost mainWindowHost()
    {
        // Loaded means the desk's main window exists; loading opens the desk and shows it, and the
        // panel text goes to panel 0.
        return {[this] { return window != nullptr; },
                [this] {
                    open();
                    window->show();
                },
                [this](const QString& text) { window->setPanelText(0, text); }};
    }

    // Replacing login destroys any earlier login window, so each call gives a window that has not
    // counted any attempts yet.
    LoginWindow& openLogin(const LoginHost& host)
    {
        login = std::make_unique<LoginWindow>(operatorServices(), host);
        // A window whose creation failed is not shown; the tests then check it stays hidden.
        if (login->created())
            login->show();
        return *login;
    }
    LoginWindow& openLogin() { return openLogin(recordingHost()); }

    // The login window as the program makes it: the main window comes with the first
    // login, and the services name the café's history.
    LoginWindow& openProgramLogin()
    {
        // A copy of the services with the desk's chain-break checker attached, so an
        // administrator's login starts the check of the café's log.
        OperatorServices services = operatorServices();
        services.chainBreak = &chainBreak;
        login = std::make_unique<LoginWindow>(services, mainWindowHost());
        login->show();
        return *login;
    }

    // The program's first login window: shown before the operator file is read.
    LoginWindow& openDeferredLogin()
    {
        // Deferred loading leaves the operator list empty at construction; it is filled by
        // loadOperatorLists or by a login that comes first.
        login = std::make_unique<LoginWindow>(operatorServices(), recordingHost(), nullptr,
                                              LoginWindow::ListLoading::Deferred);
        login->show();
        return *login;
    }

    // Read by the recording host: true plays a login after the main window exists.
    bool mainWindowLoaded = false;
    // Counts the recording host's loads; a test expects 1 after the first successful login and 0
    // otherwise.
    int loads = 0;
    // Each panel text the recording host was given, in order.
    QStringList panels;
    // Destroyed before the desk's main window.
    std::unique_ptr<LoginWindow> login;
};

// Looks up the operator combo box by the object name the login window gives it.
QComboBox* operatorBox(const QWidget& window)
{
    return control<QComboBox>(window, u"用户组合框"_s);
}
QLineEdit* passwordBox(const QWidget& window)
{
    return control<QLineEdit>(window, u"口令编辑框"_s);
}
// Looks up a push button by object name, such as 登录按钮 or 取消按钮.
QPushButton* button(const QWidget& window, const QString& name)
{
    return control<QPushButton>(window, name);
}

// Leaves the operator box's choice as it is, types the password and clicks the login button, as
// one login attempt.
void attempt(QWidget& window, const QString& password)
{
    passwordBox(window)->setText(password);
    button(window, u"登录按钮"_s)->click();
}

} // namespace

// Each slot runs on its own directory and station made by init, so no test sees files or state
// left by another.
class TestLogin : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestProgramDir> dir;
    // Some tests replace it with a station on a subdirectory path before opening the window.
    std::unique_ptr<Station> station;
    // Deciphers system.dat with the desk's pass phrase for comparing stored plain text.
    EncipheredFile cipher{PassPhrase};

    // 超级管理员 ("admin") administers, 老板 belongs to "网管".
    void seedTwoOperators()
    {
        // The lists run in parallel by index: operator names with their digests and their
        // categories, then category names with their 真/假 flags. Here 超级管理员 gets category 管理员 (真)
        // and 老板 category 网管 (假).
        QVERIFY(station->userFile.SeedDefaultAccounts(
            {u"超级管理员"_s, u"老板"_s}, {AdminDigest, digestOf(BossPassword)},
            {u"管理员"_s, u"网管"_s}, {u"管理员"_s, u"网管"_s}, {u"真"_s, u"假"_s}));
    }

    // The program directory as installed for a café of three machines, with the two
    // operators: the settings, and the default skin (a missing one is told at the start).
    void installForTheDesk()
    {
        // The settings are GBK with CRLF line ends; value() fails the test if the text has no GBK
        // form.
        QVERIFY(dir->writeFile(u"mine.ini"_s,
                               Gbk::encode(u"[基本]\r\n名称=星光网吧\r\n机器=3\r\n[费率]\r\n"
                                           u"最小费率=2\r\n最小时间=60\r\n类型=1\r\n"_s)
                                   .value()));
        // Only the skin file's presence matters; its content is a placeholder byte string.
        QVERIFY(QDir(dir->path()).mkpath(u"Skins"_s));
        QVERIFY(dir->writeFile(u"Skins/mxskin21.skn"_s, QByteArrayLiteral("skin")));
        seedTwoOperators();
    }

    // Returns the deciphered bytes, which tests compare with the GBK encoding of the expected
    // text.
    [[nodiscard]] QByteArray storedText(const QString& path)
    {
        return cipher.read(path).plainBytes;
    }

private slots:
    void init()
    {
        // A directory that cannot be made stops the test before any station uses it.
        dir = std::make_unique<TestProgramDir>();
        QVERIFY(dir->isValid());
        station = std::make_unique<Station>(dir->path());
    }

    void cleanup()
    {
        // Destroying the station first closes its login and main windows, so the check that
        // follows sees only windows that leaked.
        station.reset();
        test::verifyNoWindowLeftOpen();
    }

    // The help page's words for the login window are the window's own: every quoted name in
    // its first paragraph on the login is a caption or a button of the window.
    void theHelpNamesTheLoginWindowsControls()
    {
        // The help directory is given by a compile definition, so the test reads the help page the
        // program ships.
        QFile help(QStringLiteral(QUORVEL_HELP_DIR "/index.htm"));
        QVERIFY(help.open(QIODevice::ReadOnly));
        const QString page = QString::fromUtf8(help.readAll());
        // The section's heading must exist; the paragraph checked is the first one after it, up to
        // its closing tag.
        const qsizetype section = page.indexOf(u"<h2 id=\"login\">"_s);
        QVERIFY(section >= 0);
        const qsizetype start = page.indexOf(u"<p>"_s, section);
        const QString paragraph = page.mid(start, page.indexOf(u"</p>"_s, start) - start);

        const LoginWindow& login = station->openLogin();
        // Collects every text the window shows as a caption or button, to match the help page's
        // quoted names against.
        QSet<QString> shown;
        for (const QLabel* label : login.findChildren<QLabel*>())
            shown.insert(label->text());
        for (const QAbstractButton* button : login.findChildren<QAbstractButton*>())
            shown.insert(QString(button->text()).remove(u'&'));
        // Captures text between Chinese curly quotes, one name per match.
        const QRegularExpression quoted(u"“([^”]+)”"_s);
        int names = 0;
        for (const QRegularExpressionMatch& match : quoted.globalMatch(paragraph)) {
            QVERIFY2(shown.contains(match.captured(1)), qPrintable(match.captured(1)));
            ++names;
        }
        // At least three names must have matched, so a paragraph with no quoted names fails
        // instead of passing.
        QVERIFY(names >= 3);
    }

    void firstStartSeedsTheDefaultContent_data()
    {
        QTest::addColumn<QString>("subdirectory");
        QTest::addColumn<QString>("categoryBefore");
        QTest::addColumn<QString>("expected");
        // The expected file lists the categories' section first, then the seeded administrator
        // with the digest and category 管理员.
        const QString seeded = u"[超级管理员]\r\n口令=%1\r\n所属分类=管理员\r\n"_s.arg(AdminDigest);
        const QString categories = u"[分类信息]\r\n管理员=真\r\n网管=假\r\n"_s;
        // Rows: no operator file; a program directory whose parent directories must be created
        // first; and a file holding only a 收银 category, which the seeding keeps ahead of the
        // default categories.
        QTest::newRow("no file") << QString() << QString() << categories + seeded;
        QTest::newRow("directories still to make")
            << u"新店/前台"_s << QString() << categories + seeded;
        QTest::newRow("only the categories' section")
            << QString() << u"收银"_s
            << u"[分类信息]\r\n收银=假\r\n管理员=真\r\n网管=假\r\n"_s + seeded;
    }
    void firstStartSeedsTheDefaultContent()
    {
        QFETCH(QString, subdirectory);
        QFETCH(QString, categoryBefore);
        QFETCH(QString, expected);
        // A station on a nested path that does not exist yet, so the login must create the
        // directories before seeding.
        if (!subdirectory.isEmpty())
            station = std::make_unique<Station>(dir->filePath(subdirectory));
        UserFile& userFile = station->userFile;
        // Writes a single category entry, flagged 假, before the login seeds.
        if (!categoryBefore.isEmpty())
            QVERIFY(userFile.WriteKeyValue(userFile.UserFilePath(), UserFile::categorySection(),
                                           categoryBefore, u"假"_s));

        const LoginWindow& login = station->openLogin();
        QVERIFY(login.created());
        // The seeded file is compared as plain text, after deciphering.
        QCOMPARE(storedText(userFile.UserFilePath()), Gbk::encode(expected).value());
        QCOMPARE(items(operatorBox(login)), QStringList{u"超级管理员"_s});
        QCOMPARE(operatorBox(login)->currentIndex(), 0);
        // With the only operator already chosen, the focus starts in the password box.
        QCOMPARE(login.focusWidget(), passwordBox(login));
        QCOMPARE(userFile.OperatorNameList, QStringList{u"超级管理员"_s});
        QCOMPARE(userFile.CategoryNameList, (QStringList{u"管理员"_s, u"网管"_s}));
        QVERIFY(station->messages.shown().isEmpty());
        QVERIFY(!station->exit.ended());
    }

    // A file that holds no operator readably and takes no default account: nobody could
    // log in, so the operator is told why instead of being refused every password. At the
    // first start the program ends; logging in again keeps the operator logged in.
    void seedingThatCannotBeStoredIsReported_data()
    {
        QTest::addColumn<QString>("trouble");
        QTest::addColumn<bool>("mainWindowLoaded");
        // Every trouble kind is paired with a first start and with a later login, giving two rows
        // per kind.
        for (const bool loaded : {false, true}) {
            for (const QString& trouble : UserFileTrouble::kinds()) {
                const QString row = (loaded ? u"again, "_s : u"first start, "_s) + trouble;
                QTest::newRow(qPrintable(row)) << trouble << loaded;
            }
        }
    }
    void seedingThatCannotBeStoredIsReported()
    {
        QFETCH(QString, trouble);
        QFETCH(bool, mainWindowLoaded);
        UserFile& userFile = station->userFile;
        // Only the categories: no operator yet, so the login seeds.
        QVERIFY(userFile.WriteKeyValue(userFile.UserFilePath(), UserFile::categorySection(),
                                       u"管理员"_s, u"真"_s));
        station->mainWindowLoaded = mainWindowLoaded;
        // At a later login an earlier operator is current; the test checks that the failure keeps
        // him.
        const QString before = mainWindowLoaded ? u"前任"_s : QString();
        station->CurrentOperator = before;
        QByteArray spoiled;
        LoginWindow* login = nullptr;
        {
            const UserFileTrouble refusing(*dir, trouble);
            QVERIFY(refusing.ready());
            spoiled = dir->readFile(u"system.dat"_s);
            // The Stop box shown when seeding fails needs an answer, queued before the window is
            // opened.
            station->messages.answerNext(MessageAnswer::Ok);
            login = &station->openLogin();
        }

        // A seeding that fails leaves the window uncreated and hidden.
        QVERIFY(!login->created());
        QVERIFY(!login->isVisible());
        QCOMPARE(describeAll(station->messages),
                 QStringList{
                     describe(MessageIcon::Stop, u"错误"_s,
                              test::refusedByTheOperatorFile(u"建立默认管理员用户失败！"_s,
                                                             userFile.UserFilePath(), trouble))});
        // The program ends only at the first start; a later failed login leaves the running
        // program going.
        QCOMPARE(station->exit.ended(), !mainWindowLoaded);
        QCOMPARE(station->CurrentOperator, before);
        QCOMPARE(station->loads, 0);
        // The login must not have rewritten the spoiled file.
        QCOMPARE(dir->readFile(u"system.dat"_s), spoiled);
        // No other entry, hidden ones included, is left in the program directory: only system.dat,
        // which is a directory itself in the "a directory in its place" case.
        QCOMPARE(
            QDir(dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{u"system.dat"_s});
    }

    void theWindowAsDesigned()
    {
        LoginWindow& login = station->openLogin();
        QCOMPARE(login.windowTitle(), u"Quorvel网吧计时"_s);
        QCOMPARE(control<QLabel>(login, u"透明标签1"_s)->text(), u"用户姓名"_s);
        QCOMPARE(control<QLabel>(login, u"透明标签2"_s)->text(), u"用户口令"_s);
        QCOMPARE(button(login, u"登录按钮"_s)->text(), u"登录(&I)"_s);
        QCOMPARE(button(login, u"取消按钮"_s)->text(), u"取消(&X)"_s);
        QVERIFY(button(login, u"登录按钮"_s)->isDefault());
        QVERIFY(!button(login, u"取消按钮"_s)->isDefault());
        // The picture buttons never take the focus, so tabbing passes over them.
        for (const QString& name : {u"图形按钮1"_s, u"图形按钮2"_s})
            QCOMPARE(control<QToolButton>(login, name)->focusPolicy(), Qt::NoFocus);

        // Masked with "*", and no limit on the length.
        const QString longPassword(40, u'x');
        passwordBox(login)->setText(longPassword);
        QCOMPARE(passwordBox(login)->text(), longPassword);
        QCOMPARE(passwordBox(login)->displayText(), QString(40, u'*'));
    }

    // The second picture, by the buttons, is one of its own, not the program's icon again
    // at a fifth of its size.
    void theSecondPictureIsItsOwn()
    {
        Q_INIT_RESOURCE(icons); // compiled into the program's library, as main() registers them
        LoginWindow& login = station->openLogin();
        // Renders a tool button's icon at the button's icon size, converted to ARGB32 so pixel
        // format does not affect the comparison.
        const auto picture = [&login](const QString& name) {
            const QToolButton* button = control<QToolButton>(login, name);
            return button->icon()
                .pixmap(button->iconSize())
                .toImage()
                .convertToFormat(QImage::Format_ARGB32);
        };
        // The program icon at 20 by 20, the second picture's size, so the inequality compares two
        // images of equal size and fails only on equal pixels.
        const QImage program = QIcon(u":/icons/quorvel.png"_s)
                                   .pixmap(QSize(20, 20))
                                   .toImage()
                                   .convertToFormat(QImage::Format_ARGB32);
        QVERIFY(!program.isNull());
        QCOMPARE(picture(u"图形按钮1"_s).size(), QSize(48, 48));
        QCOMPARE(picture(u"图形按钮2"_s).size(), QSize(20, 20));
        QVERIFY(picture(u"图形按钮2"_s) != program);
    }

    void aDirectoryThatCannotBeMadeEndsTheProgram()
    {
        // A plain file named 占位 stands where a directory must be, so creating 占位/前台 fails.
        QVERIFY(dir->writeFile(u"占位"_s, QByteArrayLiteral("a file, not a directory")));
        station = std::make_unique<Station>(dir->filePath(u"占位/前台"_s));

        // The Stop box for the failed directory needs an answer before the window is opened.
        station->messages.answerNext(MessageAnswer::Ok);
        const LoginWindow& login = station->openLogin();
        QVERIFY(!login.created());
        QVERIFY(!login.isVisible());
        // That box has an empty title.
        QCOMPARE(describeAll(station->messages),
                 QStringList{describe(MessageIcon::Stop, QString(), u"创建配置文件路径失败。"_s)});
        QVERIFY(station->exit.ended());
    }

    void loggingIn_data()
    {
        QTest::addColumn<bool>("mainWindowLoaded");
        QTest::newRow("first start") << false;
        QTest::newRow("again") << true;
    }
    void loggingIn()
    {
        QFETCH(bool, mainWindowLoaded);
        seedTwoOperators();
        station->mainWindowLoaded = mainWindowLoaded;
        // A later login starts with 超级管理员 as the current operator; a first start starts with none.
        station->CurrentOperator = mainWindowLoaded ? u"超级管理员"_s : QString();

        LoginWindow& login = station->openLogin();
        // Index 1 is 老板, the second operator seeded.
        operatorBox(login)->setCurrentIndex(1);
        attempt(login, BossPassword);

        QCOMPARE(station->CurrentOperator, u"老板"_s);
        // The host loads the main window only at the first start.
        QCOMPARE(station->loads, mainWindowLoaded ? 0 : 1);
        QCOMPARE(station->panels, QStringList{u"当前用户：老板"_s});
        QVERIFY(!login.isVisible());
        // A successful login accepts the dialog and clears the password box.
        QCOMPARE(login.result(), int(QDialog::Accepted));
        QVERIFY(passwordBox(login)->text().isEmpty());
        QVERIFY(station->messages.shown().isEmpty());
        QVERIFY(!station->exit.ended());
        // One log line for the success; the password is not part of it.
        QCOMPARE(station->logged, QStringList{u"登录|成功"_s});
    }

    // Three failures in one showing close the window; at the first start the program ends.
    void threeFailures_data()
    {
        QTest::addColumn<bool>("mainWindowLoaded");
        QTest::addColumn<QString>("operatorName");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("noneChosen");
        // Rows: a wrong case; an empty password; a trailing space; the right password with no
        // operator chosen; an operator with no stored digest tried with an empty password and with
        // text that has no GBK form.
        QTest::newRow("first start, wrong") << false << u"超级管理员"_s << u"Admin"_s << false;
        QTest::newRow("first start, empty") << false << u"超级管理员"_s << QString() << false;
        QTest::newRow("again, not trimmed") << true << u"超级管理员"_s << u"admin "_s << false;
        QTest::newRow("no operator chosen") << false << u"超级管理员"_s << u"admin"_s << true;
        QTest::newRow("no digest stored, empty") << true << u"无口令"_s << QString() << false;
        QTest::newRow("no digest stored, no GBK")
            << true << u"无口令"_s << u"\U0001F600"_s << false;
    }
    void threeFailures()
    {
        QFETCH(bool, mainWindowLoaded);
        QFETCH(QString, operatorName);
        QFETCH(QString, password);
        QFETCH(bool, noneChosen);
        UserFile& userFile = station->userFile;
        QVERIFY(userFile.SeedDefaultAccounts({u"超级管理员"_s}, {AdminDigest}, {u"管理员"_s},
                                             {u"管理员"_s}, {u"真"_s}));
        // Adds an operator section with only a category key, so 无口令 is listed but has no stored
        // digest.
        QVERIFY(userFile.WriteKeyValue(userFile.UserFilePath(), u"无口令"_s,
                                       UserFile::categoryKey(), u"管理员"_s));
        station->mainWindowLoaded = mainWindowLoaded;
        const QString before = mainWindowLoaded ? u"前任"_s : QString();
        station->CurrentOperator = before;

        LoginWindow& login = station->openLogin();
        // Index -1 leaves no operator chosen.
        operatorBox(login)->setCurrentIndex(
            noneChosen ? -1 : operatorBox(login)->findText(operatorName));
        // The first two failures each show one box and keep the window open with the password
        // still typed, focused and selected, so new typing replaces it.
        for (int i = 1; i <= 2; ++i) {
            station->messages.answerNext(MessageAnswer::Ok);
            attempt(login, password);
            QCOMPARE(describeAll(station->messages).size(), i);
            QCOMPARE(describeAll(station->messages).last(), TryAgain);
            QVERIFY(login.isVisible());
            QCOMPARE(passwordBox(login)->text(), password);
            QCOMPARE(login.focusWidget(), passwordBox(login));
            QCOMPARE(passwordBox(login)->selectedText(), password);
        }
        // The third failure of the showing closes the window.
        station->messages.answerNext(MessageAnswer::Ok);
        attempt(login, password);

        QCOMPARE(describeAll(station->messages), (QStringList{TryAgain, TryAgain, Intruder}));
        QVERIFY(!login.isVisible());
        QCOMPARE(station->exit.ended(), !mainWindowLoaded);
        QCOMPARE(station->CurrentOperator, before);
        QCOMPARE(station->loads, 0);
        QVERIFY(station->panels.isEmpty());
        // Each attempt is logged with the operator it was for; the password never is.
        const QString failed =
            u"登录|失败：用户“"_s + (noneChosen ? QString() : operatorName) + u"”口令不正确"_s;
        QCOMPARE(station->logged, (QStringList{failed, failed, failed}));
    }

    // Choosing another operator empties the password box but the attempts still count;
    // the next showing starts afresh.
    void attemptsCountAcrossOperators()
    {
        seedTwoOperators();
        LoginWindow& login = station->openLogin();
        station->messages.answerNext(MessageAnswer::Ok);
        attempt(login, u"x"_s);
        station->messages.answerNext(MessageAnswer::Ok);
        attempt(login, u"y"_s);
        // Choosing another operator clears the password box but shows no box and keeps the two
        // failures counted.
        operatorBox(login)->setCurrentIndex(1);
        QVERIFY(passwordBox(login)->text().isEmpty());
        QCOMPARE(station->messages.shown().size(), 2);
        station->messages.answerNext(MessageAnswer::Ok);
        // This attempt is the third of the showing, so it brings the closing box although it is
        // the first for 老板.
        attempt(login, u"z"_s);
        QCOMPARE(describeAll(station->messages), (QStringList{TryAgain, TryAgain, Intruder}));
        QVERIFY(!login.isVisible());

        station->messages.clear();
        // With the main window counted as loaded, closing the window at the third failure would
        // not end the program.
        station->mainWindowLoaded = true;
        // A new window object, so its attempts start from zero and one failure only asks to try
        // again.
        LoginWindow& again = station->openLogin();
        station->messages.answerNext(MessageAnswer::Ok);
        attempt(again, u"x"_s);
        QCOMPARE(describeAll(station->messages), QStringList{TryAgain});
        QVERIFY(again.isVisible());
        // Closes the window the test left open.
        again.reject();
    }

    void leavingWithoutLoggingIn_data()
    {
        QTest::addColumn<bool>("mainWindowLoaded");
        QTest::addColumn<QString>("how");
        for (const bool loaded : {false, true}) {
            // The three ways out of the window, each tried at a first start and at a later login.
            for (const QString& how : {u"cancel button"_s, u"close box"_s, u"Escape"_s}) {
                const QString row = (loaded ? u"again, "_s : u"first start, "_s) + how;
                QTest::newRow(qPrintable(row)) << loaded << how;
            }
        }
    }
    void leavingWithoutLoggingIn()
    {
        QFETCH(bool, mainWindowLoaded);
        QFETCH(QString, how);
        station->mainWindowLoaded = mainWindowLoaded;
        station->CurrentOperator = mainWindowLoaded ? u"超级管理员"_s : QString();
        const QString before = station->CurrentOperator;

        LoginWindow& login = station->openLogin();
        // A password is typed so the test can check that leaving clears it.
        passwordBox(login)->setText(u"admin"_s);
        if (how == u"cancel button")
            button(login, u"取消按钮"_s)->click();
        else if (how == u"close box")
            login.close();
        else
            QTest::keyClick(&login, Qt::Key_Escape);

        QVERIFY(!login.isVisible());
        // Leaving ends the program only at the first start.
        QCOMPARE(station->exit.ended(), !mainWindowLoaded);
        QCOMPARE(station->CurrentOperator, before);
        QCOMPARE(station->loads, 0);
        QVERIFY(station->panels.isEmpty());
        QVERIFY(station->messages.shown().isEmpty());
        QVERIFY(passwordBox(login)->text().isEmpty());
    }

    // The control with the focus decides which button Enter presses.
    void enterPressesTheButtonOfTheFocus_data()
    {
        QTest::addColumn<QStringList>("focusPath");
        QTest::addColumn<QString>("pressed");
        // Each row moves the focus along the listed controls in turn; pressed is the button
        // expected to be the default once the focus rests on the last one.
        QTest::newRow("operator box") << QStringList{u"用户组合框"_s} << u"登录按钮"_s;
        QTest::newRow("password box")
            << QStringList{u"用户组合框"_s, u"口令编辑框"_s} << u"登录按钮"_s;
        QTest::newRow("login button") << QStringList{u"登录按钮"_s} << u"登录按钮"_s;
        QTest::newRow("cancel button") << QStringList{u"取消按钮"_s} << u"取消按钮"_s;
        QTest::newRow("cancel, then the password")
            << QStringList{u"取消按钮"_s, u"口令编辑框"_s} << u"登录按钮"_s;
        QTest::newRow("cancel, then the operator box")
            << QStringList{u"取消按钮"_s, u"用户组合框"_s} << u"登录按钮"_s;
    }
    void enterPressesTheButtonOfTheFocus()
    {
        QFETCH(QStringList, focusPath);
        QFETCH(QString, pressed);
        // A loaded main window, so pressing cancel does not end the program.
        station->mainWindowLoaded = true;
        LoginWindow& login = station->openLogin();
        // The window must be active for setFocus to move the keyboard focus; QTRY waits until the
        // focus arrives.
        QApplication::setActiveWindow(&login);
        QVERIFY(QTest::qWaitForWindowActive(&login));
        passwordBox(login)->setText(u"wrong"_s);
        QWidget* focus = nullptr;
        for (const QString& name : focusPath) {
            focus = control<QWidget>(login, name);
            focus->setFocus(Qt::TabFocusReason);
            QTRY_COMPARE(QApplication::focusWidget(), focus);
        }
        // Entering the password box by Tab selects its whole text.
        if (focus == passwordBox(login))
            QCOMPARE(passwordBox(login)->selectedText(), u"wrong"_s);
        // Only the expected button is the default; focusing the cancel button makes it the
        // default, and moving on to the password or operator box gives that back to the login
        // button.
        for (const QString& name : {u"登录按钮"_s, u"取消按钮"_s})
            QCOMPARE(button(login, name)->isDefault(), name == pressed);

        // A wrong password was typed, so pressing login shows one box to try again.
        const bool loggingIn = pressed == u"登录按钮";
        if (loggingIn)
            station->messages.answerNext(MessageAnswer::Ok);
        QTest::keyClick(focus, Qt::Key_Return);
        if (loggingIn) {
            QCOMPARE(describeAll(station->messages), QStringList{TryAgain});
            // Closes the window still open after the failed attempt.
            login.reject();
        } else {
            QVERIFY(station->messages.shown().isEmpty());
            QVERIFY(!login.isVisible());
        }
    }

    // The program's own course: the first login creates the main window, logging in again
    // replaces the operator whom the ledger then records, and a cancelled one keeps him.
    void loggingInAgainChangesTheOperatorOfTheDesk()
    {
        // The settings and skin let the real main window open without other boxes.
        installForTheDesk();
        // Logging in through the main-window host creates and shows the main window.
        LoginWindow& login = station->openLogin(station->mainWindowHost());
        attempt(login, u"admin"_s);
        QVERIFY(station->window != nullptr);
        MainWindow& window = *station->window;
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.panelText(0), u"当前用户：超级管理员"_s);
        // The first start created both databases, and said nothing else.
        QCOMPARE(station->messages.texts(),
                 (QStringList{u"确认要重建计时数据库吗？"_s, u"创建计时数据库成功！"_s,
                              u"确认要重建记帐数据库吗？"_s, u"创建记帐数据库成功！"_s}));
        station->messages.clear();

        // Picks the first machine in the list, 计时, and presses 按钮1, giving a session whose
        // checkout the ledger records later.
        auto* list = control<QTableView>(window, u"超级列表框"_s);
        const QRect cell = list->visualRect(station->table.index(0, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        control<QRadioButton>(window, u"计时单选框"_s)->click();
        control<QPushButton>(window, u"按钮1"_s)->click();

        // Relogin is driven through the operator commands, with a panel callback that writes to
        // the main window's panel 0.
        OperatorCommands commands(station->operatorServices());
        const auto showOperator = [&window](const QString& text) { window.setPanelText(0, text); };
        {
            // The step acts inside the modal login dialog relogin opens; ran() confirms that
            // dialog was met.
            ModalStep step([](QDialog& dialog) {
                operatorBox(dialog)->setCurrentIndex(1);
                attempt(dialog, BossPassword);
            });
            // relogin returns true when the new operator logged in.
            QVERIFY(commands.relogin(&window, showOperator));
            QVERIFY(step.ran());
        }
        QCOMPARE(window.panelText(0), u"当前用户：老板"_s);
        QCOMPARE(station->CurrentOperator, u"老板"_s);
        {
            // Typing the right password and then cancelling returns false and keeps 老板 as the
            // operator.
            ModalStep step([](QDialog& dialog) {
                operatorBox(dialog)->setCurrentIndex(0);
                passwordBox(dialog)->setText(u"admin"_s);
                button(dialog, u"取消按钮"_s)->click();
            });
            QVERIFY(!commands.relogin(&window, showOperator));
            QVERIFY(step.ran());
        }
        QCOMPARE(window.panelText(0), u"当前用户：老板"_s);
        QCOMPARE(station->CurrentOperator, u"老板"_s);
        QVERIFY(!station->exit.ended());

        ModalStep checkout(
            [](QDialog& dialog) { control<QAbstractButton>(dialog, u"确认下机按钮"_s)->click(); });
        // Searches every menu for the 下机 action; the last match found is kept.
        QAction* endSession = nullptr;
        for (const QMenu* menu : window.menuBar()->findChildren<QMenu*>()) {
            for (QAction* action : menu->actions()) {
                if (action->text() == u"下机")
                    endSession = action;
            }
        }
        QVERIFY(endSession != nullptr);
        // Answers the checkout confirmation that triggering the action shows.
        station->messages.answerNext(MessageAnswer::Yes); // 确认下机？
        endSession->trigger();
        QVERIFY(checkout.ran());
        QCOMPARE(describeAll(station->messages),
                 QStringList{describe(MessageIcon::Information, u"确认"_s, u"确认下机？"_s,
                                      MessageButtons::YesNo)});

        // Opens the ledger's check table directly to see who the checkout recorded.
        RecordDatabases reader(test::QuickDatabaseKeyIterations);
        QVERIFY(reader.OpenDatabase(dir->filePath(u"zb.edb"_s), u"check"_s, PassPhrase));
        QCOMPARE(reader.RecordCount(u"check"_s), 1);
        QStringList operators;
        QVERIFY(reader.readAllRecords(u"check"_s, {u"管理员"_s},
                                      [&](const RecordDatabases::RecordRow& row) {
                                          operators.append(row.text(0));
                                          return true;
                                      }));
        // The record names 老板, the operator of the desk at checkout, not the administrator of the
        // first login.
        QCOMPARE(operators, QStringList{u"老板"_s});
    }

    // A break in the café's log is said at an administrator's login, the first and those of
    // "&D重新登陆", where the log tab would mark it; not at the login of an operator without
    // the right, and not while the log holds.
    void aBreakInTheLogIsSaidAtAnAdministratorsLogin_data()
    {
        QTest::addColumn<QByteArray>("change"); // empty: none
        QTest::addColumn<QString>("said");      // empty: nothing
        const QString after =
            u"被改动过：有记录被修改、删除或调换了位置。请在“历史帐目”的“操作记录”里查看。"_s;
        // Rows: changing entry 3 breaks the log after entry 2; removing entry 1 breaks it from the
        // first; with no change the log holds and nothing is said.
        QTest::newRow("an entry changed")
            << "UPDATE log SET details = '应收0' WHERE number = 3"_ba
            << u"操作记录在第2条（2026-12-01 10:01:00）之后"_s + after;
        QTest::newRow("the first entry removed")
            << "DELETE FROM log WHERE number = 1"_ba << u"操作记录从第一条起"_s + after;
        QTest::newRow("a log that holds") << QByteArray() << QString();
    }
    void aBreakInTheLogIsSaidAtAnAdministratorsLogin()
    {
        QFETCH(QByteArray, change);
        QFETCH(QString, said);
        installForTheDesk();
        {
            // Builds all three databases and four audit entries a minute apart, details 应收1 to
            // 应收4; the stores close at the end of the block, before the log is changed.
            RecordStores maker(test::QuickDatabaseKeyIterations);
            QVERIFY(maker.createTiming(dir->filePath(u"bak.edb"_s), PassPhrase));
            QVERIFY(maker.createLedger(dir->filePath(u"zb.edb"_s), PassPhrase));
            QVERIFY(maker.openHistory(dir->filePath(u"history.edb"_s), PassPhrase));
            for (int minute = 0; minute < 4; ++minute)
                QVERIFY(maker.history().auditLog().append(
                    {QDateTime(QDate(2026, 12, 1), QTime(10, minute)), u"老板"_s, u"下机"_s,
                     u"01号"_s, u"应收%1"_s.arg(minute + 1)}));
        }
        // The change goes straight to the log table in SQL, around the log's own append, so the
        // chain check meets an entry it did not write.
        if (!change.isEmpty()) {
            RecordDatabases file(test::QuickDatabaseKeyIterations);
            QVERIFY(file.OpenDatabase(dir->filePath(u"history.edb"_s), u"log"_s, PassPhrase));
            QVERIFY(file.runSql(u"log"_s, [&](sqlite3* db, const QByteArray&, QString&) {
                return sqlite3_exec(db, change.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
            }));
        }
        // The warning expected at an administrator's login, or no box at all.
        const QStringList told =
            said.isEmpty() ? QStringList()
                           : QStringList{describe(MessageIcon::Exclamation, u"警告"_s, said)};

        // An answer is queued only when a warning is expected.
        const auto expectBox = [&] {
            if (!said.isEmpty())
                station->messages.answerNext(MessageAnswer::Ok);
        };
        expectBox();
        // The program's own login, with the chain-break check attached, and the main window
        // created at this first login.
        attempt(station->openProgramLogin(), u"admin"_s);
        QVERIFY(station->window != nullptr);
        MainWindow& window = *station->window;
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The log is checked in steps while the counter works.
        const auto checked = [&] { return !station->chainBreak.checking(); };
        // Waits until the stepwise check of the log has finished before comparing boxes.
        QTRY_VERIFY(checked());
        QCOMPARE(describeAll(station->messages), told);
        station->messages.clear();

        // Relogs in through the main window's menu item, choosing the operator and typing the
        // password inside the dialog it opens.
        const auto loginAgain = [&](int operatorIndex, const QString& password) {
            ModalStep step([operatorIndex, password](QDialog& dialog) {
                operatorBox(dialog)->setCurrentIndex(operatorIndex);
                attempt(dialog, password);
            });
            station->menuItem(u"&D重新登陆"_s)->trigger();
            QVERIFY(step.ran());
        };
        // 老板 is in 网管, flagged 假, so his login says nothing even when the log is broken.
        loginAgain(1, BossPassword);
        QCOMPARE(station->CurrentOperator, u"老板"_s);
        QCOMPARE(describeAll(station->messages), QStringList());
        station->messages.clear();
        expectBox();
        // The administrator's login again says the break again.
        loginAgain(0, u"admin"_s);
        QCOMPARE(station->CurrentOperator, u"超级管理员"_s);
        QTRY_VERIFY(checked());
        QCOMPARE(describeAll(station->messages), told);
    }

    // --- the first login window, shown while the operator file's key is still derived

    // The window reads the file when the program says the key is ready, or at a login that
    // comes sooner; a password typed while the list was empty is kept.
    void deferredWindowReadsTheFileLater_data()
    {
        QTest::addColumn<bool>("firstStart");
        QTest::addColumn<bool>("keyReadyFirst");
        // Rows cross an empty file with stored operators, and the key being ready before the login
        // with the operator pressing Enter first.
        QTest::newRow("first start, key ready first") << true << true;
        QTest::newRow("first start, operator faster") << true << false;
        QTest::newRow("operators stored, key ready first") << false << true;
        QTest::newRow("operators stored, operator faster") << false << false;
    }
    void deferredWindowReadsTheFileLater()
    {
        QFETCH(bool, firstStart);
        QFETCH(bool, keyReadyFirst);
        // Operators stored rows seed both operators before the window opens.
        if (!firstStart)
            seedTwoOperators();
        const QByteArray before = dir->readFile(u"system.dat"_s);

        LoginWindow& login = station->openDeferredLogin();
        QVERIFY(login.created());
        QVERIFY(login.isVisible());
        // The deferred window shows an empty operator list and has not written the file yet.
        QCOMPARE(operatorBox(login)->count(), 0);
        QCOMPARE(dir->readFile(u"system.dat"_s), before); // a first start seeds nothing yet
        // The password is typed while the list is still empty.
        QTest::keyClicks(passwordBox(login), u"admin"_s);
        const QStringList expected =
            firstStart ? QStringList{u"超级管理员"_s} : QStringList{u"超级管理员"_s, u"老板"_s};
        if (keyReadyFirst) {
            // Read twice, the list still holds each operator once, with the first chosen and the
            // typed password kept.
            login.loadOperatorLists();
            login.loadOperatorLists(); // told twice: read once
            QCOMPARE(items(operatorBox(login)), expected);
            QCOMPARE(operatorBox(login)->currentIndex(), 0);
            QCOMPARE(passwordBox(login)->text(), u"admin"_s);
        }
        // In the operator-faster rows this login reads the list itself and logs in as its first
        // operator with the kept password.
        QTest::keyClick(passwordBox(login), Qt::Key_Return);

        QCOMPARE(items(operatorBox(login)), expected);
        QCOMPARE(station->CurrentOperator, u"超级管理员"_s);
        QCOMPARE(station->loads, 1);
        QVERIFY(!login.isVisible());
        QVERIFY(station->messages.shown().isEmpty());
        QVERIFY(!station->exit.ended());
        // At a first start the default administrator is seeded when the list is read, not when the
        // window is shown.
        if (firstStart)
            QCOMPARE(
                storedText(station->userFile.UserFilePath()),
                Gbk::encode(u"[分类信息]\r\n管理员=真\r\n网管=假\r\n[超级管理员]\r\n口令=%1\r\n"
                            u"所属分类=管理员\r\n"_s.arg(AdminDigest))
                    .value());
    }

    // A failure found when the lists are read is told as at creation; the shown window hides.
    void deferredWindowThatCannotReadEndsTheProgram()
    {
        // The same blocked directory as at creation, but the deferred window reads nothing yet, so
        // it is created and shown without a box.
        QVERIFY(dir->writeFile(u"占位"_s, QByteArrayLiteral("a file, not a directory")));
        station = std::make_unique<Station>(dir->filePath(u"占位/前台"_s));

        LoginWindow& login = station->openDeferredLogin();
        QVERIFY(login.created());
        QVERIFY(station->messages.shown().isEmpty());
        // The Stop box comes only when the lists are read, so its answer is queued just before
        // that.
        station->messages.answerNext(MessageAnswer::Ok);
        login.loadOperatorLists();

        QVERIFY(!login.created());
        QVERIFY(!login.isVisible());
        QCOMPARE(describeAll(station->messages),
                 QStringList{describe(MessageIcon::Stop, QString(), u"创建配置文件路径失败。"_s)});
        QVERIFY(station->exit.ended());
    }
};

// Creates the application and runs each private slot, with init and cleanup around each one; the
// moc include is needed because the class is declared in this file.
QTEST_MAIN(TestLogin)
#include "tst_login.moc"
