/*
 * Qt Test suite for the administrator's operator commands: adding and deleting operators, changing
 * one's own password, and backing up and restoring the operator file. It also covers the right
 * check that lets only some operators run these commands. Each test gets a fresh program directory
 * and OperatorDesk from init, seeds accounts through UserFile, then drives a window or
 * OperatorCommands. Answers queued on the desk's messages and file dialogs reply to whatever those
 * show, so each answer must be queued before the action that shows it. Results are judged by the
 * described messages, the log lines, the in-memory operator list and the raw bytes of system.dat.
 */
#include "ModalStep.h"
#include "OperatorDesk.h"
#include "ScriptedFileDialogs.h"
#include "ScriptedMessages.h"
#include "TestDoubles.h"
#include "TestKeyLimits.h"
#include "TestProgramDir.h"
#include "UserFileTrouble.h"
#include "operators/AddOperatorWindow.h"
#include "operators/ChangePasswordWindow.h"
#include "operators/DeleteOperatorWindow.h"
#include "operators/LoginWindow.h"
#include "operators/OperatorCommands.h"
#include "platform/Gbk.h"
#include "platform/PasswordDigest.h"
#include "platform/StyleSheetSkinEngine.h"
#include "storage/UserFile.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <memory>

using namespace quorvel;
using namespace quorvel::test;
using namespace Qt::StringLiterals;

using Office = OperatorDesk;

namespace {

const QByteArray& PassPhrase = DeskPassPhrase;
// Used both as the digest handed to the desk in init and as the stored digest of 超级管理员, so digests
// read back can be compared with it directly.
const QString AdminDigest = u"21232f297a57a5a743894a0e4a801fc3"_s; // "admin"
// Title shared by most expected error messages; describe folds it into the compared text, so a
// change of title fails those comparisons.
const QString Error = u"错误"_s;
// Both the backup and the restore file dialogs must be asked with exactly this filter; it is
// compared verbatim, including the ";;" separator and the order of its two entries.
const QString BackupFilter = u"用户信息备份文件(*.usb);;所有文件(*.*)"_s;
// Kept character for character, leading spaces and "\r\n" included, because expected messages are
// compared as whole described strings.
const QString RestoreQuestion =
    u"    "
    u"由于本程序不会对你所指定的用户信息备份文件格式进行校验，如果你指定的用户信息备份文件格式有误"
    u"，"
    u"将会导致现有用户信息丢失。\r\n    强烈建议你在还原用户信息之前，先备份现有用户信息。\r\n"
    u"    你确定现在开始从备份文件还原用户信息吗？"_s;
// First message of every restore that gets past the right check: a Yes/No question whose default
// is No, so answering No ends the restore before any file is asked for.
const QString RestoreAsked =
    describe(MessageIcon::Information, QString(), RestoreQuestion, MessageButtons::YesNoDefaultNo);
// Shown after RestoreAsked when the chosen file is rejected; restoreRefusesWhatIsNoBackup expects
// it for all four kinds of bad input.
const QString NotABackup =
    describe(MessageIcon::Information, Error,
             u"你选择的文件不是有效的用户信息备份文件，现有用户信息没有改动。"_s);
// One text for all four reserved-name rows of addingRefused: the categories' section name, either
// bracket, and a line break.
const QString BadName = describe(MessageIcon::Information, Error,
                                 u"用户名不能是“分类信息”，也不能含有“[”“]”或换行！"_s);

// Falls back to an empty QString when PasswordDigest yields no value, so a comparison with a
// stored digest then fails instead of throwing.
QString digestOf(const QString& password)
{
    return PasswordDigest(password).value_or(QString());
}

// Expected refusal for an operator without the right: the category is spliced between the quotes,
// and it is empty for an operator with no category line, an unknown operator, or no operator file
// at all.
QString refusal(const QString& category)
{
    return describe(
        MessageIcon::Information, QString(),
        u"    你所属的分类(级别)是“"_s + category +
            u"”，无执行此操作的权限，请用默认管理\r\n员或其他有此权限的用户身份重新登录！"_s);
}

// What the operator is told when the operator file refuses a change.
QString refusedByTheFile(const QString& failed, const QString& path, const QString& trouble)
{
    // Wraps the text from refusedByTheOperatorFile in a Stop icon and the Error title, so the
    // tests check the icon and title as well as the wording.
    return describe(MessageIcon::Stop, Error, refusedByTheOperatorFile(failed, path, trouble));
}

// One data row per kind that UserFileTrouble::kinds() reports, each row named after its kind; the
// three *RefusedByTheFile tests use it, so every refusal is tried for every kind.
void addTroubleRows()
{
    QTest::addColumn<QString>("trouble");
    for (const QString& trouble : UserFileTrouble::kinds())
        QTest::newRow(qPrintable(trouble)) << trouble;
}

// find, edit and button are thin typed wrappers over control, used to look widgets up by object
// name.
template <typename Widget> Widget* find(const QWidget& parent, const QString& name)
{
    return control<Widget>(parent, name);
}
QLineEdit* edit(const QWidget& parent, const QString& name)
{
    return control<QLineEdit>(parent, name);
}
QPushButton* button(const QWidget& parent, const QString& name)
{
    return control<QPushButton>(parent, name);
}

} // namespace

// Each private slot is one test; QTest calls init before each one and cleanup after it, so the
// four members below never carry state from one test into the next.
class TestOperatorAdmin : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestProgramDir> dir;
    // The desk gives the tests userFile, messages, fileDialogs, logged, exit and CurrentOperator,
    // and builds the services the windows and commands use.
    std::unique_ptr<Office> office;
    // Built from office->operatorServices(), so it is reset before office in cleanup.
    std::unique_ptr<OperatorCommands> commands;
    // Holds the window last made by open as a QDialog; opening another destroys the previous one,
    // and cleanup destroys it before commands and office.
    std::unique_ptr<QDialog> dialog;

    // 超级管理员 and 老板 administer; 小王 is "网管"; Boss is "收银", whose right is not
    // exactly "真"; 无级别 has no category line. The lists are loaded as a login does.
    void seedOffice()
    {
        UserFile& userFile = office->userFile;
        // The five lists run in step: names, digests and the category of each operator, then the
        // category names and the right of each category. So 管理员 is "真", 网管 is "假" and 收银 is " 真"
        // with a leading space, which the comment above counts as not exactly "真".
        QVERIFY(userFile.SeedDefaultAccounts(
            {u"超级管理员"_s, u"老板"_s, u"小王"_s, u"Boss"_s},
            {AdminDigest, digestOf(u"boss"_s), digestOf(u"wang"_s), digestOf(u"boss"_s)},
            {u"管理员"_s, u"管理员"_s, u"网管"_s, u"收银"_s}, {u"管理员"_s, u"网管"_s, u"收银"_s},
            {u"真"_s, u"假"_s, u" 真"_s}));
        // An empty category string is written for 无级别, which the guard rows treat as having no
        // category line.
        QVERIFY(userFile.WriteOperatorAccount(u"无级别"_s, digestOf(u"none"_s), QString()));
        // Reloads categories and operators from the file, so OperatorNameList and the rights match
        // what was just written.
        loadLists();
    }

    // Backup and restore are an administrator's: 老板 is logged in.
    void seedAsAdministrator()
    {
        seedOffice();
        // 老板 is the second seeded operator and belongs to 管理员, whose right is "真".
        office->CurrentOperator = u"老板"_s;
    }

    void loadLists()
    {
        QVERIFY(office->userFile.LoadCategories());
        // LoadOperators returns a count; requiring more than zero catches a seed that wrote no
        // operator sections.
        QVERIFY(office->userFile.LoadOperators() > 0);
    }

    // Asks UserFile for its path, so tests refer to the same file the code under test opens.
    [[nodiscard]] QString userFilePath() const { return office->userFile.UserFilePath(); }
    // Raw bytes of the operator file, taken before and after a command so that any write at all,
    // even one rewriting the same content differently, shows up.
    [[nodiscard]] QByteArray userFileBytes() const { return dir->readFile(u"system.dat"_s); }

    // Builds the window, keeps a reference to it, moves ownership into dialog and shows it
    // non-modally, so focus, visibility and clicks work without a modal loop. The reference stays
    // valid until dialog is reset or replaced.
    template <typename Window, typename... Arguments> Window& open(Arguments&&... arguments)
    {
        auto window = std::make_unique<Window>(std::forward<Arguments>(arguments)...);
        Window& result = *window;
        dialog = std::move(window);
        dialog->show();
        return result;
    }
    AddOperatorWindow& openAdd()
    {
        // A null parent makes the window top-level; the log comes from the desk's services, so
        // office->logged records what the window writes.
        return open<AddOperatorWindow>(office->userFile, office->messages, nullptr,
                                       office->operatorServices().log);
    }
    DeleteOperatorWindow& openDelete()
    {
        // The delete window takes the whole service bundle, including exit, which it uses when the
        // operator logged in deletes themselves.
        return open<DeleteOperatorWindow>(office->operatorServices(), nullptr);
    }
    ChangePasswordWindow& openChange()
    {
        // The change window is bound to CurrentOperator as it is at opening time, so tests set the
        // operator before calling openChange.
        return open<ChangePasswordWindow>(office->userFile, office->messages,
                                          office->CurrentOperator, nullptr);
    }

    void run(const QString& command)
    {
        // Maps a data-row command name to its command; any name other than add, delete or backup
        // runs the restore.
        if (command == u"add")
            commands->addOperator(nullptr);
        else if (command == u"delete")
            commands->deleteOperator(nullptr);
        else if (command == u"backup")
            commands->backupOperators();
        else
            commands->restoreOperators();
    }

    // Everything in the program directory, so that a test sees what was left behind.
    [[nodiscard]] QStringList entries() const
    {
        // Hidden entries are listed too, and the list is sorted by name, so a comparison with a
        // literal list also catches stray hidden or temporary files.
        return QDir(dir->path())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }

    [[nodiscard]] QString refused(const QString& failed, const QString& trouble) const
    {
        // Builds the expected refusal with the real operator-file path of this test's directory.
        return refusedByTheFile(failed, userFilePath(), trouble);
    }

    // Puts back the operator file as it was before a trouble.
    void mend(const QByteArray& good)
    {
        // A trouble may leave a directory where the file was, which writeFile cannot replace, so
        // the directory is removed first.
        if (QFileInfo(userFilePath()).isDir())
            QVERIFY(QDir(userFilePath()).removeRecursively());
        // Writes back the bytes taken before the trouble, so the retry that follows starts from
        // the seeded file.
        QVERIFY(dir->writeFile(u"system.dat"_s, good));
    }

    // A file of the program directory as a backup, made by the command itself.
    void backUpTo(const QString& name)
    {
        // Queues the file name for the save dialog and an Ok for the success notice before running
        // the command, because both are used while it runs.
        office->fileDialogs.answerNext(dir->filePath(name));
        office->messages.answerNext(MessageAnswer::Ok);
        commands->backupOperators();
        QCOMPARE(office->messages.texts(),
                 QStringList{u"用户信息备份完成！你可以在以后使用其还原用户信息。"_s});
        // Clears the recorded messages, so a later describeAll sees only what the next command
        // shows.
        office->messages.clear();
    }

private slots:
    void init()
    {
        // A new program directory for each test, so no file written by one test is seen by
        // another.
        dir = std::make_unique<TestProgramDir>();
        QVERIFY(dir->isValid());
        // The desk is constructed over that directory, with AdminDigest as its second argument.
        office = std::make_unique<Office>(dir->path(), AdminDigest);
        commands = std::make_unique<OperatorCommands>(office->operatorServices());
    }

    void cleanup()
    {
        // Dialogs refer to the desk's userFile and messages, and commands to its services, so both
        // go before office. The final check then fails the test if any window is still open.
        dialog.reset();
        commands.reset();
        office.reset();
        test::verifyNoWindowLeftOpen();
    }

    // --- the administrator's commands: adding and deleting operators, backup and restore

    void guardedCommandsRefuseOthers_data()
    {
        // Each row is a command, the operator logged in, the category the refusal must name, and
        // whether the operator file is deleted first.
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("operatorName");
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("fileGone");
        for (const QString& command : {u"add"_s, u"delete"_s, u"backup"_s, u"restore"_s}) {
            // Names each row "command: case" and streams the command in first, returning the row
            // so the remaining three columns can follow.
            const auto row = [&command](const QString& what) -> QTestData& {
                return QTest::newRow(qPrintable(command + u": "_s + what)) << command;
            };
            // 网管 has the right "假"; the next rows cover no category line, the right " 真", and a
            // name that is not in the file.
            row(u"网管"_s) << u"小王"_s << u"网管"_s << false;
            row(u"no category line"_s) << u"无级别"_s << QString() << false;
            row(u"right not exactly 真"_s) << u"Boss"_s << u"收银"_s << false;
            row(u"unknown operator"_s) << u"无此人"_s << QString() << false;
            // Without the file nobody holds the right, not even an administrator.
            row(u"no operator file"_s) << u"老板"_s << QString() << true;
        }
    }
    void guardedCommandsRefuseOthers()
    {
        // Each guarded command must show exactly one refusal and then leave everything as it was:
        // no dialog, no file asked for, no byte changed, no new entry, and no exit.
        QFETCH(QString, command);
        QFETCH(QString, operatorName);
        QFETCH(QString, category);
        QFETCH(bool, fileGone);
        seedOffice();
        office->CurrentOperator = operatorName;
        if (fileGone)
            QVERIFY(QFile::remove(userFilePath()));
        const QByteArray before = userFileBytes();
        const QStringList files = entries();
        // Were the command not guarded, the backup would land here.
        office->fileDialogs.answerNext(dir->filePath(u"备份.usb"_s));

        // The empty body only records whether any modal dialog opened; the assertion below expects
        // none.
        const ModalStep noDialog([](QDialog&) {});
        // One Ok for the single refusal; a second message would find no queued answer.
        office->messages.answerNext(MessageAnswer::Ok);
        run(command);

        QCOMPARE(describeAll(office->messages), QStringList{refusal(category)});
        QVERIFY(!noDialog.ran());
        // The file dialog answer queued above must still be unused, which shows the right is
        // checked before any file is asked for.
        QVERIFY(office->fileDialogs.asked().isEmpty());
        QCOMPARE(userFileBytes(), before);
        // Compared with the listing taken before, so a backup named 备份.usb cannot appear.
        QCOMPARE(entries(), files);
        QVERIFY(!office->exit.ended());
    }

    void guardedCommandsOpenForAdministrators_data()
    {
        QTest::addColumn<bool>("deleting");
        QTest::addColumn<QString>("title");
        QTest::newRow("add") << false << u"添加新用户"_s;
        QTest::newRow("delete") << true << u"删除用户"_s;
    }
    void guardedCommandsOpenForAdministrators()
    {
        // For an administrator, add and delete open their modal dialog at once; the step records
        // its title so each row can check which dialog opened.
        QFETCH(bool, deleting);
        QFETCH(QString, title);
        seedOffice();
        office->CurrentOperator = u"老板"_s;
        QString shown;
        const ModalStep step([&shown](QDialog& opened) { shown = opened.windowTitle(); });
        if (deleting)
            commands->deleteOperator(nullptr);
        else
            commands->addOperator(nullptr);
        QVERIFY(step.ran());
        QCOMPARE(shown, title);
        // No message is shown on the way in: the right check passes silently.
        QVERIFY(office->messages.shown().isEmpty());
    }

    // --- adding

    void addDialogAsDesigned()
    {
        seedOffice();
        // The window's look as built: label texts in the order of their object names 透明标签1 to
        // 透明标签4, button captions, box limits, echo, the category list and the initial focus.
        const AddOperatorWindow& window = openAdd();
        QCOMPARE(window.windowTitle(), u"添加新用户"_s);
        const QStringList labels{u"用户名"_s, u"输入口令"_s, u"复核口令"_s, u"级别"_s};
        for (int i = 0; i < labels.size(); ++i)
            QCOMPARE(find<QLabel>(window, u"透明标签%1"_s.arg(i + 1))->text(), labels[i]);
        QCOMPARE(button(window, u"确定按钮"_s)->text(), u"确定"_s);
        QCOMPARE(button(window, u"取消按钮"_s)->text(), u"取消"_s);
        for (const QString& name : {u"用户编辑框"_s, u"口令编辑框"_s, u"复核口令编辑框"_s}) {
            // Each of the three boxes takes at most 10 characters.
            QCOMPARE(edit(window, name)->maxLength(), 10);
            edit(window, name)->setText(u"ab"_s);
            // Typing "ab" shows "ab" in the name box and "**" in both password boxes.
            QCOMPARE(edit(window, name)->displayText(), name == u"用户编辑框" ? u"ab"_s : u"**"_s);
        }
        const auto* levels = find<QComboBox>(window, u"分类组合框"_s);
        QCOMPARE(items(levels), (QStringList{u"管理员"_s, u"网管"_s, u"收银"_s}));
        // No category is chosen at first; addingSucceeds leaves it at -1 and expects an empty
        // category to be stored.
        QCOMPARE(levels->currentIndex(), -1);
        QCOMPARE(window.focusWidget(), edit(window, u"用户编辑框"_s));
    }

    // The checks run in order; the first that fails speaks, moves the focus and stops.
    void addingRefused_data()
    {
        // Each row gives the three box contents, the one message expected, and the box that must
        // then hold the focus with all of its text selected.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus"); // empty: stays in the confirmation box
        const QString emptyName =
            describe(MessageIcon::Information, Error, u"用户名不能为空，请输入用户名！"_s);
        const QString mismatch =
            describe(MessageIcon::Stop, QString(), u"密码复核错误，请重新设置密码！"_s);
        const QString emptyPassword =
            describe(MessageIcon::Information, Error, u"用户口令不能为空，请重新输入用户口令！"_s);
        const QString name = u"用户编辑框"_s;
        const QString password = u"口令编辑框"_s;

        // A name of three spaces is refused even though the passwords differ, so the name is
        // trimmed and checked first.
        QTest::newRow("blank name first") << u"   "_s << u"a"_s << u"b"_s << emptyName << name;
        // The name match ignores case and surrounding spaces, so " bOSS " finds Boss, yet the
        // message quotes the text exactly as typed; the focus is not moved.
        QTest::newRow("taken, other case, quoted as typed")
            << u" bOSS "_s << u"a"_s << u"b"_s
            << describe(MessageIcon::Information, Error,
                        u"用户名“ bOSS ”已经存在，请勿重复添加！"_s)
            << QString();
        QTest::newRow("taken, Chinese")
            << u"小王"_s << u"a"_s << u"a"_s
            << describe(MessageIcon::Information, Error, u"用户名“小王”已经存在，请勿重复添加！"_s)
            << QString();
        // 分类信息 is refused as a name, as are the brackets and line breaks in the rows after it.
        QTest::newRow("the categories' section")
            << u"分类信息"_s << u"a"_s << u"a"_s << BadName << name;
        QTest::newRow("opening bracket") << u"[甲"_s << u"a"_s << u"a"_s << BadName << name;
        QTest::newRow("closing bracket") << u"甲]乙"_s << u"a"_s << u"a"_s << BadName << name;
        QTest::newRow("line break") << u"甲\n乙"_s << u"a"_s << u"a"_s << BadName << name;
        // The emoji has no GBK form, so a name holding it is refused before anything is written.
        QTest::newRow("name GBK cannot hold")
            << u"甲\U0001F600"_s << u"a"_s << u"a"_s
            << describe(MessageIcon::Information, Error,
                        u"用户名中有无法保存的字符，请重新输入用户名！"_s)
            << name;
        // Differing passwords move the focus to the password box, not the confirmation box.
        QTest::newRow("confirmation differs")
            << u"新人"_s << u"abc"_s << u"abd"_s << mismatch << password;
        // An empty password against "a" is reported as a mismatch, because the match is checked
        // before emptiness.
        QTest::newRow("confirmation before emptiness")
            << u"新人"_s << QString() << u"a"_s << mismatch << password;
        // Only when both boxes are empty does the emptiness message appear.
        QTest::newRow("both empty")
            << u"新人"_s << QString() << QString() << emptyPassword << password;
        QTest::newRow("password GBK cannot hold")
            << u"新人"_s << u"\U0001F600"_s << u"\U0001F600"_s
            << describe(MessageIcon::Information, Error,
                        u"用户口令中有无法保存的字符，请重新输入用户口令！"_s)
            << password;
    }
    void addingRefused()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, confirmation);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        seedOffice();
        const QStringList operators = office->userFile.OperatorNameList;
        const QByteArray before = userFileBytes();
        AddOperatorWindow& window = openAdd();
        edit(window, u"用户编辑框"_s)->setText(name);
        edit(window, u"口令编辑框"_s)->setText(password);
        edit(window, u"复核口令编辑框"_s)->setText(confirmation);
        // The focus starts in the confirmation box, so a check that does not move it leaves it
        // there, which rows with an empty focus column expect.
        edit(window, u"复核口令编辑框"_s)->setFocus();

        // A single Ok: the first failing check speaks, and any second message would find nothing
        // queued.
        office->messages.answerNext(MessageAnswer::Ok);
        button(window, u"确定按钮"_s)->click();

        QCOMPARE(describeAll(office->messages), QStringList{message});
        // An empty focus column means the confirmation box.
        QLineEdit* expected = edit(window, focus.isEmpty() ? u"复核口令编辑框"_s : focus);
        QCOMPARE(window.focusWidget(), expected);
        if (!focus.isEmpty())
            QCOMPARE(expected->selectedText(), expected->text());
        QVERIFY(window.isVisible());
        // A refused add leaves both the in-memory list and the file untouched, and the window
        // stays open.
        QCOMPARE(office->userFile.OperatorNameList, operators);
        QCOMPARE(userFileBytes(), before);
    }

    void addingSucceeds_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("category");
        // " 小李 " is stored trimmed as 小李; index 1 of the category box is 网管.
        QTest::newRow("trimmed, 网管") << u" 小李 "_s << 1 << u"小李"_s << u"网管"_s;
        // Index -1 stores and logs an empty category.
        QTest::newRow("no level chosen") << u"新人"_s << -1 << u"新人"_s << QString();
    }
    void addingSucceeds()
    {
        QFETCH(QString, typed);
        QFETCH(int, level);
        QFETCH(QString, stored);
        QFETCH(QString, category);
        seedOffice();
        const QStringList before = office->userFile.OperatorNameList;
        AddOperatorWindow& window = openAdd();
        edit(window, u"用户编辑框"_s)->setText(typed);
        edit(window, u"口令编辑框"_s)->setText(u"秘密1"_s);
        edit(window, u"复核口令编辑框"_s)->setText(u"秘密1"_s);
        find<QComboBox>(window, u"分类组合框"_s)->setCurrentIndex(level);
        office->messages.answerNext(MessageAnswer::Ok);
        button(window, u"确定按钮"_s)->click();

        // The success notice quotes the name as typed, spaces and all, while the list, the file
        // and the log use the trimmed name.
        QCOMPARE(describeAll(office->messages),
                 QStringList{describe(MessageIcon::Information, u"创建用户"_s,
                                      u"创建用户"_s + typed + u"成功！"_s)});
        // The new operator is appended after the seeded ones, leaving their order unchanged.
        QCOMPARE(office->userFile.OperatorNameList, before + QStringList{stored});
        // Exactly one log line, with the stored name and the category between its quotes.
        QCOMPARE(office->logged,
                 QStringList{u"添加用户|用户“"_s + stored + u"”，类别“"_s + category + u"”"_s});
        UserFile& userFile = office->userFile;
        // The stored digest is that of the password typed, read back from the file rather than
        // from memory.
        QCOMPARE(userFile.ReadOperatorDigest(stored), digestOf(u"秘密1"_s));
        QCOMPARE(userFile.ReadKeyValue(userFilePath(), stored, UserFile::categoryKey()), category);
        // After success all three boxes are cleared, the focus returns to the name box and the
        // window stays open for the next addition.
        for (const QString& name : {u"用户编辑框"_s, u"口令编辑框"_s, u"复核口令编辑框"_s})
            QVERIFY(edit(window, name)->text().isEmpty());
        QCOMPARE(window.focusWidget(), edit(window, u"用户编辑框"_s));
        QVERIFY(window.isVisible());

        // The dialog stays for the next one, which now finds the first taken.
        office->messages.clear();
        // Only the name is retyped: the duplicate check runs before the password checks, so empty
        // password boxes are never reached.
        edit(window, u"用户编辑框"_s)->setText(stored);
        office->messages.answerNext(MessageAnswer::Ok);
        button(window, u"确定按钮"_s)->click();
        QCOMPARE(office->messages.texts(),
                 QStringList{u"用户名“"_s + stored + u"”已经存在，请勿重复添加！"_s});
    }

    // A change the operator file refuses is reported and never shown as done: the list and
    // the file stay as they were, and the input stays for another try, which goes through
    // once the file is mended.
    void addingRefusedByTheFile_data() { addTroubleRows(); }
    void addingRefusedByTheFile()
    {
        // The same add is tried while the operator file refuses in the way named by the row, then
        // tried again after the file is put back.
        QFETCH(QString, trouble);
        seedOffice();
        const QStringList operators = office->userFile.OperatorNameList;
        const QByteArray good = userFileBytes();
        AddOperatorWindow& window = openAdd();
        const QStringList boxes{u"用户编辑框"_s, u"口令编辑框"_s, u"复核口令编辑框"_s};
        const QStringList typed{u"xiaoli"_s, u"pw1"_s, u"pw1"_s};
        for (int i = 0; i < boxes.size(); ++i)
            QTest::keyClicks(edit(window, boxes[i]), typed[i]);
        QByteArray spoiled;
        {
            // The trouble holds only while this object lives, so the click must happen inside the
            // block.
            const UserFileTrouble refusing(*dir, trouble);
            QVERIFY(refusing.ready());
            // Taken after the trouble is in place, so the later comparison shows the command wrote
            // nothing, not that the trouble's own change was undone.
            spoiled = userFileBytes();
            office->messages.answerNext(MessageAnswer::Ok);
            button(window, u"确定按钮"_s)->click();
        }

        QCOMPARE(describeAll(office->messages),
                 QStringList{refused(u"创建用户xiaoli失败！"_s, trouble)});
        QCOMPARE(office->userFile.OperatorNameList, operators);
        for (int i = 0; i < boxes.size(); ++i)
            QCOMPARE(edit(window, boxes[i])->text(), typed[i]);
        QVERIFY(window.isVisible());
        QCOMPARE(userFileBytes(), spoiled);
        // Only system.dat is left in the directory: no temporary or partial file survives the
        // failed write.
        QCOMPARE(entries(), QStringList{u"system.dat"_s});

        mend(good);
        office->messages.clear();
        office->messages.answerNext(MessageAnswer::Ok);
        // The same window and the same typed input now succeed, which shows the refusal changed no
        // state that would block a retry.
        button(window, u"确定按钮"_s)->click();
        QCOMPARE(office->messages.texts(), QStringList{u"创建用户xiaoli成功！"_s});
        QCOMPARE(office->userFile.OperatorNameList, operators + QStringList{u"xiaoli"_s});
        QCOMPARE(office->userFile.ReadOperatorDigest(u"xiaoli"_s), digestOf(u"pw1"_s));
    }

    // An operator added with no level can still log in, but is refused the administrator's
    // commands, and the refusal names an empty category.
    void anOperatorWithoutLevelLogsInButIsRefused()
    {
        seedOffice();
        AddOperatorWindow& window = openAdd();
        edit(window, u"用户编辑框"_s)->setText(u"新人"_s);
        edit(window, u"口令编辑框"_s)->setText(u"pw"_s);
        edit(window, u"复核口令编辑框"_s)->setText(u"pw"_s);
        office->messages.answerNext(MessageAnswer::Ok);
        button(window, u"确定按钮"_s)->click();
        // Closes the add window before the login window is built.
        dialog.reset();

        office->CurrentOperator = u"老板"_s;
        // The three host callbacks do nothing, apart from the first returning true.
        LoginWindow login(office->operatorServices(),
                          LoginHost{[] { return true; }, [] {}, [](const QString&) {}});
        auto* operators = find<QComboBox>(login, u"用户组合框"_s);
        // Picks the new operator in the login list by its text.
        operators->setCurrentIndex(operators->findText(u"新人"_s));
        edit(login, u"口令编辑框"_s)->setText(u"pw"_s);
        button(login, u"登录按钮"_s)->click();
        // The login replaces the administrator who was current with 新人.
        QCOMPARE(office->CurrentOperator, u"新人"_s);

        // The addition was told; the login says nothing.
        QCOMPARE(office->messages.texts(), QStringList{u"创建用户新人成功！"_s});
        office->messages.clear();
        office->messages.answerNext(MessageAnswer::Ok);
        // The add command now refuses, because 新人 has no category.
        commands->addOperator(nullptr);
        QCOMPARE(describeAll(office->messages), QStringList{refusal(QString())});
    }

    // --- deleting

    void nothingToDelete()
    {
        // Only 超级管理员 exists, and the delete dialog never offers the first operator, so there is
        // nothing to offer.
        QVERIFY(office->userFile.SeedDefaultAccounts({u"超级管理员"_s}, {AdminDigest},
                                                     {u"管理员"_s}, {u"管理员"_s}, {u"真"_s}));
        loadLists();
        office->CurrentOperator = u"超级管理员"_s;
        const ModalStep noDialog([](QDialog&) {});
        office->messages.answerNext(MessageAnswer::Ok);
        commands->deleteOperator(nullptr);
        // The command reports that no operator can be deleted and opens no dialog.
        QCOMPARE(describeAll(office->messages),
                 QStringList{describe(MessageIcon::Information, Error, u"没有可以删除的用户！"_s)});
        QVERIFY(!noDialog.ran());
    }

    void deleteDialogOffersAllButTheFirst()
    {
        seedOffice();
        const DeleteOperatorWindow& window = openDelete();
        // created() is checked first, since the dialog may decline to build itself when there is
        // nothing to offer.
        QVERIFY(window.created());
        QCOMPARE(window.windowTitle(), u"删除用户"_s);
        QCOMPARE(find<QLabel>(window, u"透明标签1"_s)->text(), u"请选择要删除的用户"_s);
        QCOMPARE(button(window, u"删除按钮"_s)->text(), u"删除(&D)"_s);
        QCOMPARE(button(window, u"取消按钮"_s)->text(), u"取消(&X)"_s);
        const auto* operators = find<QComboBox>(window, u"用户组合框"_s);
        // The list offers every operator except the first, in file order, with the first offered
        // one selected and focused.
        QCOMPARE(items(operators), office->userFile.OperatorNameList.mid(1));
        QCOMPARE(operators->currentIndex(), 0);
        QCOMPARE(window.focusWidget(), operators);
    }

    void deleting_data()
    {
        // Each row chooses an operator, says whether that operator is the one logged in, and
        // whether the question is confirmed.
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("current");
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("cancelled") << u"小王"_s << false << false;
        QTest::newRow("cancelled, the operator logged in") << u"老板"_s << true << false;
        QTest::newRow("confirmed") << u"小王"_s << false << true;
        QTest::newRow("confirmed, the operator logged in") << u"老板"_s << true << true;
    }
    void deleting()
    {
        QFETCH(QString, chosen);
        QFETCH(bool, current);
        QFETCH(bool, confirmed);
        seedOffice();
        // When the chosen operator is not the current one, 超级管理员 is logged in; it is never
        // offered, so it cannot be the one chosen.
        office->CurrentOperator = current ? chosen : u"超级管理员"_s;
        const QStringList before = office->userFile.OperatorNameList;
        const QByteArray bytesBefore = userFileBytes();
        DeleteOperatorWindow& window = openDelete();
        auto* operators = find<QComboBox>(window, u"用户组合框"_s);
        operators->setCurrentIndex(operators->findText(chosen));
        // Answers are used in the order the messages appear: the question first, then the success
        // notice, then the closing notice only when the current operator is deleted.
        office->messages.answerNext(confirmed ? MessageAnswer::Ok : MessageAnswer::Cancel);
        if (confirmed) {
            office->messages.answerNext(MessageAnswer::Ok); // deleted
            if (current)
                office->messages.answerNext(MessageAnswer::Ok); // the program will close
        }
        button(window, u"删除按钮"_s)->click();

        const QString title = u"删除用户"_s;
        QStringList expected{describe(MessageIcon::Question, title,
                                      u"真的要删除用户"_s + chosen + u"吗？"_s,
                                      MessageButtons::OkCancelDefaultCancel)};
        // The delete is logged only when confirmed.
        QCOMPARE(office->logged,
                 confirmed ? QStringList{u"删除用户|用户“"_s + chosen + u"”"_s} : QStringList());
        if (!confirmed) {
            // A cancelled delete shows only the question and changes nothing: the list, the file,
            // the window and the program all stay as they were.
            QCOMPARE(describeAll(office->messages), expected);
            QCOMPARE(office->userFile.OperatorNameList, before);
            QCOMPARE(userFileBytes(), bytesBefore);
            QVERIFY(window.isVisible());
            QVERIFY(!office->exit.ended());
            return;
        }
        expected.append(
            describe(MessageIcon::Information, title, u"删除用户"_s + chosen + u"成功！"_s));
        if (current)
            expected.append(describe(
                MessageIcon::Information, QString(),
                u"当前登录用户被删除，程序将被关闭。请重新运行本程序并以其他用户身份登录。"_s));
        QCOMPARE(describeAll(office->messages), expected);
        QStringList remaining = before;
        remaining.removeOne(chosen);
        QCOMPARE(office->userFile.OperatorNameList, remaining);
        QStringList sections;
        // The section names are read from the file, so the deletion is checked on disk as well as
        // in memory.
        QVERIFY(office->userFile.ReadSectionNames(userFilePath(), sections));
        QVERIFY(!sections.contains(chosen));
        // The last remaining operator is still a section, so the file was not emptied along with
        // the chosen one.
        QVERIFY(sections.contains(remaining.last()));
        // The list is refilled from what remains, again without the first, with index 0 selected.
        QCOMPARE(items(operators), remaining.mid(1));
        QCOMPARE(operators->currentIndex(), 0);
        // Deleting the operator logged in ends the program and hides the window; any other delete
        // leaves both running.
        QCOMPARE(office->exit.ended(), current);
        QCOMPARE(window.isVisible(), !current);
    }

    // The operator chosen is the one logged in: a delete that did not happen neither
    // speaks of success nor ends the program.
    void deletingRefusedByTheFile_data() { addTroubleRows(); }
    void deletingRefusedByTheFile()
    {
        QFETCH(QString, trouble);
        seedOffice();
        // 老板 is both logged in and the first operator offered, so the delete targets the current
        // operator.
        office->CurrentOperator = u"老板"_s;
        const QStringList operators = office->userFile.OperatorNameList;
        const QByteArray good = userFileBytes();
        DeleteOperatorWindow& window = openDelete();
        auto* offered = find<QComboBox>(window, u"用户组合框"_s);
        // 老板 is selected without any change, being first in the offered list.
        QCOMPARE(offered->currentText(), u"老板"_s);
        const QStringList offeredBefore = items(offered);
        const QString question =
            describe(MessageIcon::Question, u"删除用户"_s, u"真的要删除用户老板吗？"_s,
                     MessageButtons::OkCancelDefaultCancel);
        office->messages.answerNext(MessageAnswer::Ok);
        // The second Ok answers the refusal; no success or closing notice may follow it.
        office->messages.answerNext(MessageAnswer::Ok); // refused by the file
        QByteArray spoiled;
        {
            // The click happens while the file refuses; spoiled holds the bytes as the trouble
            // left them.
            const UserFileTrouble refusing(*dir, trouble);
            QVERIFY(refusing.ready());
            spoiled = userFileBytes();
            button(window, u"删除按钮"_s)->click();
        }

        QCOMPARE(describeAll(office->messages),
                 (QStringList{question, refused(u"删除用户老板失败！"_s, trouble)}));
        QCOMPARE(office->userFile.OperatorNameList, operators);
        // The offered list and its selection are unchanged, so the operator can confirm the same
        // delete again.
        QCOMPARE(items(offered), offeredBefore);
        QCOMPARE(offered->currentText(), u"老板"_s);
        QVERIFY(window.isVisible());
        // No exit: a delete that did not happen must not end the program, even for the current
        // operator.
        QVERIFY(!office->exit.ended());
        QCOMPARE(userFileBytes(), spoiled);
        QCOMPARE(entries(), QStringList{u"system.dat"_s});

        mend(good);
        office->messages.clear();
        // Three answers, in the order the messages appear.
        for (int i = 0; i < 3; ++i) // the question, deleted, the program will close
            office->messages.answerNext(MessageAnswer::Ok);
        button(window, u"删除按钮"_s)->click();
        QCOMPARE(
            office->messages.texts(),
            (QStringList{
                u"真的要删除用户老板吗？"_s, u"删除用户老板成功！"_s,
                u"当前登录用户被删除，程序将被关闭。请重新运行本程序并以其他用户身份登录。"_s}));
        QVERIFY(!office->userFile.OperatorNameList.contains(u"老板"_s));
        // After the mend the delete goes through, and because 老板 was logged in the program ends.
        QVERIFY(office->exit.ended());
    }

    void deletingTheLastOfferedClosesTheDialog()
    {
        // Only two operators: once 老板 is gone nothing is left to offer.
        QVERIFY(office->userFile.SeedDefaultAccounts(
            {u"超级管理员"_s, u"老板"_s}, {AdminDigest, AdminDigest}, {u"管理员"_s, u"管理员"_s},
            {u"管理员"_s}, {u"真"_s}));
        loadLists();
        office->CurrentOperator = u"超级管理员"_s;
        DeleteOperatorWindow& window = openDelete();
        office->messages.answerNext(MessageAnswer::Ok);
        office->messages.answerNext(MessageAnswer::Ok); // deleted
        button(window, u"删除按钮"_s)->click();
        QCOMPARE(office->messages.texts(),
                 (QStringList{u"真的要删除用户老板吗？"_s, u"删除用户老板成功！"_s}));
        // The dialog hides itself when its list would be empty; 超级管理员 is logged in, so the program
        // goes on.
        QVERIFY(!window.isVisible());
        QCOMPARE(office->userFile.OperatorNameList, QStringList{u"超级管理员"_s});
        QVERIFY(!office->exit.ended());
    }

    // --- changing one's own password

    void changeDialogAsDesigned()
    {
        seedOffice();
        // The change window shows and edits the password of the operator logged in when it opens.
        office->CurrentOperator = u"超级管理员"_s;
        const ChangePasswordWindow& window = openChange();
        QCOMPARE(window.windowTitle(), u"修改用户口令"_s);
        const QStringList labels{u"用户名"_s, u"原口令"_s, u"新口令"_s, u"复核口令"_s};
        for (int i = 0; i < labels.size(); ++i)
            QCOMPARE(find<QLabel>(window, u"透明标签%1"_s.arg(i + 1))->text(), labels[i]);
        QCOMPARE(button(window, u"确定按钮"_s)->text(), u"确定"_s);
        QCOMPARE(button(window, u"取消按钮"_s)->text(), u"取消"_s);
        // The name box shows the current operator and cannot be edited.
        QCOMPARE(edit(window, u"用户编辑框"_s)->text(), u"超级管理员"_s);
        QVERIFY(edit(window, u"用户编辑框"_s)->isReadOnly());
        for (const QString& name : {u"原口令编辑框"_s, u"新口令编辑框"_s, u"复核口令编辑框"_s}) {
            // The three password boxes take at most 10 characters each and echo asterisks.
            QCOMPARE(edit(window, name)->maxLength(), 10);
            edit(window, name)->setText(u"ab"_s);
            QCOMPARE(edit(window, name)->displayText(), u"**"_s);
        }
        // The focus starts on the old password.
        QCOMPARE(window.focusWidget(), edit(window, u"原口令编辑框"_s));
    }

    // The new password can be typed only while the old one is right.
    void newBoxesFollowTheOldPassword_data()
    {
        QTest::addColumn<QString>("operatorName");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("enabledAfterEach"); // one letter per key: y or n
        // Keys are typed one at a time: the new boxes enable only after the fifth key, while the
        // old box holds the stored password, and disable again at "admin1".
        QTest::newRow("typing the password") << u"超级管理员"_s << u"admin1"_s << u"nnnnyn"_s;
        // An operator with no stored digest never enables the new boxes, whatever is typed.
        QTest::newRow("no digest stored") << u"无此人"_s << u"admin"_s << u"nnnnn"_s;
    }
    void newBoxesFollowTheOldPassword()
    {
        QFETCH(QString, operatorName);
        QFETCH(QString, keys);
        QFETCH(QString, enabledAfterEach);
        seedOffice();
        office->CurrentOperator = operatorName;
        const ChangePasswordWindow& window = openChange();
        QLineEdit* old = edit(window, u"原口令编辑框"_s);
        QVERIFY(!edit(window, u"新口令编辑框"_s)->isEnabled());
        // A single character per keyClicks, so the enabled state is checked after each key.
        for (qsizetype i = 0; i < keys.size(); ++i) {
            QTest::keyClicks(old, keys.mid(i, 1));
            const bool enabled = enabledAfterEach[i] == u'y';
            QCOMPARE(edit(window, u"新口令编辑框"_s)->isEnabled(), enabled);
            QCOMPARE(edit(window, u"复核口令编辑框"_s)->isEnabled(), enabled);
        }
        // Applies only to rows that enabled and then disabled again; a Backspace back to the right
        // password enables the boxes once more, so deleting text is checked too.
        if (enabledAfterEach.endsWith(u'n') && enabledAfterEach.contains(u'y')) {
            QTest::keyClick(old, Qt::Key_Backspace);
            QVERIFY(edit(window, u"新口令编辑框"_s)->isEnabled());
        }
    }

    void changingRefused_data()
    {
        // Each row gives the old, new and confirmation texts, the one message expected, and the
        // box that must then hold the focus with its text selected.
        QTest::addColumn<QString>("old");
        QTest::addColumn<QString>("fresh");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        const QString wrongOld =
            describe(MessageIcon::Information, u"警告"_s,
                     u"原始口令错误，请重新输入。如果你不知道原始口令，你将无权修改。"_s);
        const QString mismatch =
            describe(MessageIcon::Stop, QString(), u"新密码复核错误，请重新设置密码！"_s);
        // A wrong old password is checked first; the next row shows it is reported before a
        // mismatch.
        QTest::newRow("old wrong")
            << u"admin1"_s << u"abc"_s << u"abc"_s << wrongOld << u"原口令编辑框"_s;
        QTest::newRow("old wrong before a mismatch")
            << u"x"_s << u"a"_s << u"b"_s << wrongOld << u"原口令编辑框"_s;
        // With the old password right, a mismatch is reported before emptiness, and the focus goes
        // to the confirmation box.
        QTest::newRow("confirmation differs")
            << u"admin"_s << u"abc"_s << u"abd"_s << mismatch << u"复核口令编辑框"_s;
        QTest::newRow("confirmation before emptiness")
            << u"admin"_s << QString() << u"a"_s << mismatch << u"复核口令编辑框"_s;
        // Both new boxes empty give the emptiness message, with the focus on the new password box.
        QTest::newRow("both empty") << u"admin"_s << QString() << QString()
                                    << describe(MessageIcon::Information, Error,
                                                u"用户口令不能为空，请重新输入用户新口令！"_s)
                                    << u"新口令编辑框"_s;
        // A new password that has no GBK form is refused before anything is written.
        QTest::newRow("new password GBK cannot hold")
            << u"admin"_s << u"\U0001F600"_s << u"\U0001F600"_s
            << describe(MessageIcon::Information, Error,
                        u"用户口令中有无法保存的字符，请重新输入用户新口令！"_s)
            << u"新口令编辑框"_s;
    }
    void changingRefused()
    {
        QFETCH(QString, old);
        QFETCH(QString, fresh);
        QFETCH(QString, confirmation);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        seedOffice();
        office->CurrentOperator = u"超级管理员"_s;
        const QByteArray before = userFileBytes();
        ChangePasswordWindow& window = openChange();
        // setText on the old box first, so the new boxes follow its content before they are
        // filled.
        edit(window, u"原口令编辑框"_s)->setText(old);
        edit(window, u"新口令编辑框"_s)->setText(fresh);
        edit(window, u"复核口令编辑框"_s)->setText(confirmation);
        office->messages.answerNext(MessageAnswer::Ok);
        button(window, u"确定按钮"_s)->click();

        QCOMPARE(describeAll(office->messages), QStringList{message});
        QCOMPARE(window.focusWidget(), edit(window, focus));
        // The box named by the row holds the focus, with all of its text selected.
        QCOMPARE(edit(window, focus)->selectedText(), edit(window, focus)->text());
        QVERIFY(window.isVisible());
        // A refused change writes nothing to the operator file.
        QCOMPARE(userFileBytes(), before);
    }

    void changingThePassword()
    {
        seedOffice();
        office->CurrentOperator = u"超级管理员"_s;
        // The command opens the dialog modally, so the step fills it in and clicks OK from inside
        // that modal loop.
        const ModalStep step([](QDialog& opened) {
            QTest::keyClicks(edit(opened, u"原口令编辑框"_s), u"admin"_s);
            edit(opened, u"新口令编辑框"_s)->setText(u"新口令1"_s);
            edit(opened, u"复核口令编辑框"_s)->setText(u"新口令1"_s);
            button(opened, u"确定按钮"_s)->click();
            // A successful change closes the dialog at once.
            QVERIFY(!opened.isVisible());
        });
        commands->changePassword(nullptr);
        QVERIFY(step.ran());
        // Success is silent: no message is shown.
        QVERIFY(office->messages.shown().isEmpty());
        QCOMPARE(office->userFile.ReadOperatorDigest(u"超级管理员"_s), digestOf(u"新口令1"_s));
        // Only the current operator's digest changes; 老板's stays that of "boss".
        QCOMPARE(office->userFile.ReadOperatorDigest(u"老板"_s), digestOf(u"boss"_s));
        // Who changed it, never what to.
        QCOMPARE(office->logged, QStringList{u"修改口令|用户“超级管理员”"_s});
    }

    void changingRefusedByTheFile_data() { addTroubleRows(); }
    // The password change tried while the file refuses, then again on the same window after the
    // mend.
    void changingRefusedByTheFile()
    {
        QFETCH(QString, trouble);
        seedOffice();
        office->CurrentOperator = u"超级管理员"_s;
        const QByteArray good = userFileBytes();
        ChangePasswordWindow& window = openChange();
        const QStringList boxes{u"原口令编辑框"_s, u"新口令编辑框"_s, u"复核口令编辑框"_s};
        const QStringList typed{u"admin"_s, u"new1"_s, u"new1"_s};
        for (int i = 0; i < boxes.size(); ++i)
            QTest::keyClicks(edit(window, boxes[i]), typed[i]);
        QByteArray spoiled;
        {
            const UserFileTrouble refusing(*dir, trouble);
            QVERIFY(refusing.ready());
            spoiled = userFileBytes();
            office->messages.answerNext(MessageAnswer::Ok);
            button(window, u"确定按钮"_s)->click();
        }

        QCOMPARE(describeAll(office->messages), QStringList{refused(u"修改口令失败！"_s, trouble)});
        QVERIFY(window.isVisible());
        for (int i = 0; i < boxes.size(); ++i)
            QCOMPARE(edit(window, boxes[i])->text(), typed[i]);
        QCOMPARE(userFileBytes(), spoiled);
        QCOMPARE(entries(), QStringList{u"system.dat"_s});

        mend(good);
        // After the mend the stored digest is still AdminDigest, so the refused change wrote
        // nothing that survived.
        QCOMPARE(office->userFile.ReadOperatorDigest(u"超级管理员"_s), AdminDigest);
        office->messages.clear();
        // No answer is queued for the retry, because a successful change shows no message.
        button(window, u"确定按钮"_s)->click();
        QVERIFY(!window.isVisible());
        QVERIFY(office->messages.shown().isEmpty());
        // The retry stores the digest of "new1" and closes the window.
        QCOMPARE(office->userFile.ReadOperatorDigest(u"超级管理员"_s), digestOf(u"new1"_s));
    }

    // Every password box shows "*" for what is typed, also under each of the skins, which
    // style the whole application.
    void passwordBoxesShowAsterisks_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("skin"); // empty: none
        // An empty name means no skin; the rest are the .skn files in the skins directory, sorted
        // by name.
        const QStringList skins =
            QStringList{QString()} + QDir(QStringLiteral(QUORVEL_SKINS_DIR))
                                         .entryList({u"*.skn"_s}, QDir::Files, QDir::Name);
        // At least one real skin file must exist, or the skinned rows would be missing without
        // notice.
        QVERIFY(skins.size() > 1);
        for (const QString& dialog : {u"添加新用户"_s, u"修改用户口令"_s, u"登录"_s}) {
            for (const QString& skin : skins) {
                const QString row = dialog + u", "_s + (skin.isEmpty() ? u"no skin"_s : skin);
                // One row for each dialog and each skin, named "dialog, skin".
                QTest::newRow(qPrintable(row)) << dialog << skin;
            }
        }
    }
    void passwordBoxesShowAsterisks()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, skin);
        StyleSheetSkinEngine skins;
        // The scope guard unloads the skins however the test ends, even on an early return from a
        // failed check, so no skin carries over to later tests.
        const auto unskin = qScopeGuard([&skins] { skins.UnloadSkins(); });
        if (!skin.isEmpty()) {
            skins.ApplySkin(QDir(QStringLiteral(QUORVEL_SKINS_DIR)).filePath(skin), nullptr);
            // A valid skin color shows the skin was loaded.
            QVERIFY(skins.GetSkinColor().isValid());
        }
        seedOffice();
        office->CurrentOperator = u"超级管理员"_s;
        const QDialog* window = nullptr;
        // The login window has only the password box; the add and change windows add their own
        // boxes below.
        QStringList boxes{u"口令编辑框"_s};
        if (dialog == u"添加新用户") {
            window = &openAdd();
            boxes.append(u"复核口令编辑框"_s);
        } else if (dialog == u"修改用户口令") {
            window = &openChange();
            boxes = QStringList{u"原口令编辑框"_s, u"新口令编辑框"_s, u"复核口令编辑框"_s};
        } else {
            window = &open<LoginWindow>(
                office->operatorServices(),
                LoginHost{[] { return true; }, [] {}, [](const QString&) {}}, nullptr);
        }
        for (const QString& name : boxes) {
            QLineEdit* box = edit(*window, name);
            // The old password first: only then do the new ones take input.
            const QString typed = name == u"原口令编辑框" ? u"admin"_s : u"ab1"_s;
            QTest::keyClicks(box, typed);
            QCOMPARE(box->text(), typed);
            // The display shows one '*' per character typed: "ab1" shows as "***".
            QCOMPARE(box->displayText(), QString(typed.size(), u'*'));
        }
    }

    // --- Enter follows the focus in all three dialogs

    void enterPressesTheButtonOfTheFocus_data()
    {
        // focusPath lists widgets focused in turn; pressed is the button that must be the default
        // and get Enter.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("focusPath");
        QTest::addColumn<QString>("pressed");
        const auto row = [](const char* name, const QString& kind, const QStringList& path,
                            const QString& pressed) {
            QTest::newRow(name) << kind << path << pressed;
        };
        const QString ok = u"确定按钮"_s;
        const QString cancel = u"取消按钮"_s;
        const QString add = u"add"_s;
        const QString change = u"change"_s;
        const QString remove = u"delete"_s;
        // In the add and change rows the cancel button is focused before the box, so the rows show
        // that the default moves back to OK when the focus leaves cancel.
        row("add: name", add, {cancel, u"用户编辑框"_s}, ok);
        row("add: password", add, {u"口令编辑框"_s}, ok);
        row("add: confirmation", add, {u"复核口令编辑框"_s}, ok);
        row("add: ok", add, {ok}, ok);
        row("add: cancel", add, {cancel}, cancel);
        row("change: old", change, {cancel, u"原口令编辑框"_s}, ok);
        row("change: new", change, {cancel, u"新口令编辑框"_s}, ok);
        row("change: confirmation", change, {cancel, u"复核口令编辑框"_s}, ok);
        row("change: ok", change, {ok}, ok);
        row("change: cancel", change, {cancel}, cancel);
        // In the delete dialog, Enter on the delete button presses it, while Enter on the operator
        // list presses cancel.
        row("delete: delete", remove, {u"删除按钮"_s}, u"删除按钮"_s);
        row("delete: list", remove, {u"删除按钮"_s, u"用户组合框"_s}, cancel);
        row("delete: cancel", remove, {cancel}, cancel);
    }
    void enterPressesTheButtonOfTheFocus()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, focusPath);
        QFETCH(QString, pressed);
        seedOffice();
        office->CurrentOperator = u"超级管理员"_s;
        QDialog* window = nullptr;
        if (kind == u"add") {
            window = &openAdd();
        } else if (kind == u"change") {
            window = &openChange();
            // The old password is set first, so the new boxes are enabled before they are filled.
            edit(*window, u"原口令编辑框"_s)->setText(u"admin"_s);
        } else {
            window = &openDelete();
        }
        // Empty line edits are filled with "abc", so OK in the add dialog adds "abc" and OK in the
        // change dialog passes its checks.
        for (QLineEdit* box : window->findChildren<QLineEdit*>()) {
            if (box->text().isEmpty())
                box->setText(u"abc"_s);
        }
        // Focus and Enter reach widgets only in an active window, so the test waits until the
        // window is active.
        QApplication::setActiveWindow(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
        QWidget* focus = nullptr;
        for (const QString& name : focusPath) {
            focus = control<QWidget>(*window, name);
            focus->setFocus(Qt::TabFocusReason);
            // QTRY_COMPARE waits for the focus change to land before the next widget is focused.
            QTRY_COMPARE(QApplication::focusWidget(), focus);
        }
        // Focus gained by Tab selects the whole text of a line edit.
        if (auto* box = qobject_cast<QLineEdit*>(focus))
            QCOMPARE(box->selectedText(), box->text());

        QStringList clicked;
        for (QPushButton* candidate : window->findChildren<QPushButton*>()) {
            // Exactly one button is default: the one named by the row.
            QCOMPARE(candidate->isDefault(), candidate->objectName() == pressed);
            // Every button records its clicks, so an Enter that pressed a second button would be
            // caught.
            connect(candidate, &QPushButton::clicked, window,
                    [&clicked, candidate] { clicked.append(candidate->objectName()); });
        }
        // What the button pressed says: adding succeeds, deleting asks first (cancelled
        // here), changing succeeds without a word.
        QStringList boxes;
        // Only OK in the add dialog and the delete button show a message: the add notice, or the
        // delete question, which is answered Cancel. OK in the change dialog and cancel buttons
        // show none.
        if (kind == u"add" && pressed == u"确定按钮") {
            office->messages.answerNext(MessageAnswer::Ok);
            boxes.append(describe(MessageIcon::Information, u"创建用户"_s, u"创建用户abc成功！"_s));
        } else if (pressed == u"删除按钮") {
            office->messages.answerNext(MessageAnswer::Cancel);
            // The question names 老板 because the delete dialog selects the first operator offered.
            boxes.append(describe(MessageIcon::Question, u"删除用户"_s, u"真的要删除用户老板吗？"_s,
                                  MessageButtons::OkCancelDefaultCancel));
        }
        // Enter goes to the focused widget, and the dialog passes it on to its default button.
        QTest::keyClick(focus, Qt::Key_Return);
        QCOMPARE(clicked, QStringList{pressed});
        QCOMPARE(describeAll(office->messages), boxes);
    }

    // --- backup and restore

    void backingUpReplacesAnExistingFile()
    {
        seedAsAdministrator();
        // The older file is longer than the backup, so equal bytes below show it was replaced
        // whole, with no tail left behind.
        QVERIFY(dir->writeFile(u"备份.usb"_s, QByteArrayLiteral("an older backup, much longer")));
        office->fileDialogs.answerNext(dir->filePath(u"备份.usb"_s));
        office->messages.answerNext(MessageAnswer::Ok);
        commands->backupOperators();

        QCOMPARE(dir->readFile(u"备份.usb"_s), userFileBytes());
        // One log line with the full target path.
        QCOMPARE(office->logged,
                 QStringList{u"备份用户信息|备份到“"_s + dir->filePath(u"备份.usb"_s) + u"”"_s});
        QCOMPARE(describeAll(office->messages),
                 QStringList{describe(MessageIcon::Information, u"备份完成"_s,
                                      u"用户信息备份完成！你可以在以后使用其还原用户信息。"_s)});
        // Exactly one save dialog, asked with this title, filter and default suffix.
        QCOMPARE(office->fileDialogs.asked().size(), 1);
        const ScriptedFileDialogs::Asked& asked = office->fileDialogs.asked().constFirst();
        QVERIFY(asked.save);
        QCOMPARE(asked.title, u"请选择要备份到的文件名："_s);
        QCOMPARE(asked.filter, BackupFilter);
        QCOMPARE(asked.defaultSuffix, u"usb"_s);
    }

    void backupWithoutAFileChosen()
    {
        seedAsAdministrator();
        // Cancelling the file dialog ends the backup silently.
        office->fileDialogs.cancelNext();
        commands->backupOperators();
        QVERIFY(office->messages.shown().isEmpty());
        // Only system.dat remains: no backup file was made.
        QCOMPARE(QDir(dir->path()).entryList(QDir::Files), QStringList{u"system.dat"_s});
    }

    void failedBackups_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("title");
        // A missing directory and a target that is a directory are both refused, but under
        // different titles.
        QTest::newRow("no such directory") << u"无此目录/备份.usb"_s << u"备份失败"_s;
        QTest::newRow("target cannot be replaced") << u"目录.usb"_s << Error;
    }
    void failedBackups()
    {
        QFETCH(QString, target);
        QFETCH(QString, title);
        seedAsAdministrator();
        // 目录.usb is a directory, so the second row's target cannot be replaced by a file.
        QVERIFY(QDir(dir->path()).mkpath(u"目录.usb"_s));
        QVERIFY(dir->writeFile(u"备份.usb"_s, QByteArrayLiteral("the last good backup")));
        office->fileDialogs.answerNext(dir->filePath(target));
        office->messages.answerNext(MessageAnswer::Ok);
        commands->backupOperators();

        QCOMPARE(describeAll(office->messages),
                 QStringList{describe(MessageIcon::Information, title,
                                      u"用户信息备份失败！请检查你设置的备份文件是否可写。"_s)});
        // The earlier good backup is untouched in both rows.
        QCOMPARE(dir->readFile(u"备份.usb"_s), QByteArrayLiteral("the last good backup"));
    }

    // Whoever may back up may choose any file in the dialog: none of the program's own is
    // ever replaced by a backup, and nothing is written.
    void aBackupNeverReplacesTheProgramsFiles_data()
    {
        // Each target is a file the program uses, or the operator file itself.
        QTest::addColumn<QString>("target"); // relative to the program directory
        QTest::newRow("the ledger") << u"zb.edb"_s;
        QTest::newRow("the settings") << u"mine.ini"_s;
        QTest::newRow("the operators themselves") << u"system.dat"_s;
        QTest::newRow("a sound") << u"wav/欢迎再来.wav"_s;
    }
    void aBackupNeverReplacesTheProgramsFiles()
    {
        QFETCH(QString, target);
        seedAsAdministrator();
        QVERIFY(QDir(dir->path()).mkdir(u"wav"_s));
        const QStringList names{u"zb.edb"_s, u"mine.ini"_s, u"wav/欢迎再来.wav"_s};
        // Each file is written with its own name as content, so any overwrite would show.
        for (const QString& name : names)
            QVERIFY(dir->writeFile(name, name.toUtf8()));
        const QByteArray operators = userFileBytes();
        office->fileDialogs.answerNext(dir->filePath(target));
        office->messages.answerNext(MessageAnswer::Ok);
        commands->backupOperators();

        // The path in the message uses the platform's native separators.
        QCOMPARE(describeAll(office->messages),
                 QStringList{describe(MessageIcon::Stop, Error,
                                      u"不能保存到“"_s +
                                          QDir::toNativeSeparators(dir->filePath(target)) +
                                          u"”：这是本程序自己使用的文件，覆盖它会损坏本程序。"
                                          u"没有写入任何文件，请换一个文件名或文件夹。"_s)});
        for (const QString& name : names)
            QCOMPARE(dir->readFile(name), name.toUtf8());
        QCOMPARE(userFileBytes(), operators);
        // No file is added or removed.
        QCOMPARE(entries(), (QStringList{u"mine.ini"_s, u"system.dat"_s, u"wav"_s, u"zb.edb"_s}));
    }

    void restoreAsksFirst_data()
    {
        // No answers the question; Yes goes on to the file dialog, which is then cancelled.
        QTest::addColumn<bool>("yes");
        QTest::newRow("No is the default") << false;
        QTest::newRow("Yes, then no file chosen") << true;
    }
    void restoreAsksFirst()
    {
        QFETCH(bool, yes);
        seedAsAdministrator();
        const QByteArray before = userFileBytes();
        if (yes) {
            office->messages.answerNext(MessageAnswer::Yes);
            office->fileDialogs.cancelNext();
        } else {
            office->messages.answerNext(MessageAnswer::No);
        }
        commands->restoreOperators();

        QCOMPARE(describeAll(office->messages), QStringList{RestoreAsked});
        QCOMPARE(office->fileDialogs.asked().size(), yes ? 1 : 0);
        if (yes) {
            // The restore asks with an open dialog, not a save dialog, under its own title but
            // with the same filter and suffix as the backup.
            const ScriptedFileDialogs::Asked& asked = office->fileDialogs.asked().constFirst();
            QVERIFY(!asked.save);
            QCOMPARE(asked.title, u"请选择备份的用户信息文件名："_s);
            QCOMPARE(asked.filter, BackupFilter);
            QCOMPARE(asked.defaultSuffix, u"usb"_s);
        }
        // In both rows the file is unchanged and the program keeps running.
        QCOMPARE(userFileBytes(), before);
        QVERIFY(!office->exit.ended());
    }

    void restoreRefusesWhatIsNoBackup_data()
    {
        // Four inputs that are not backups; the last writes no file at all.
        QTest::addColumn<QString>("kind");
        QTest::newRow("another pass phrase") << u"other"_s;
        QTest::newRow("not enciphered") << u"plain"_s;
        QTest::newRow("no operator in it") << u"categories"_s;
        QTest::newRow("no such file") << u"missing"_s;
    }
    void restoreRefusesWhatIsNoBackup()
    {
        QFETCH(QString, kind);
        seedAsAdministrator();
        const QString chosen = dir->filePath(u"选择.usb"_s);
        if (kind == u"other") {
            // A file enciphered with a different pass phrase, copied from the test data.
            QVERIFY(
                QFile::copy(TestProgramDir::dataPath(u"system-other-passphrase.dat"_s), chosen));
        } else if (kind == u"plain") {
            // A GBK-encoded text holding an operator section, written without enciphering.
            QVERIFY(dir->writeFile(u"选择.usb"_s,
                                   Gbk::encode(u"[超级管理员]\r\n口令="_s + AdminDigest).value()));
        } else if (kind == u"categories") {
            // A file holding only the categories' section and no operator.
            QVERIFY(office->userFile.WriteKeyValue(chosen, UserFile::categorySection(), u"管理员"_s,
                                                   u"真"_s));
        }
        const QByteArray before = userFileBytes();
        office->messages.answerNext(MessageAnswer::Yes);
        // The second answer is for the rejection notice, shown after the question.
        office->messages.answerNext(MessageAnswer::Ok); // not a backup
        office->fileDialogs.answerNext(chosen);
        commands->restoreOperators();

        QCOMPARE(describeAll(office->messages), (QStringList{RestoreAsked, NotABackup}));
        QCOMPARE(userFileBytes(), before);
        QVERIFY(!office->exit.ended());
    }

    void restoringABackupEndsTheProgram()
    {
        seedAsAdministrator();
        backUpTo(u"备份.usb"_s);
        // An operator is added after the backup, so the file and the backup differ before the
        // restore.
        QVERIFY(office->userFile.WriteOperatorAccount(u"后来者"_s, AdminDigest, u"网管"_s));
        QVERIFY(userFileBytes() != dir->readFile(u"备份.usb"_s));

        office->messages.answerNext(MessageAnswer::Yes);
        office->messages.answerNext(MessageAnswer::Ok); // restored
        office->fileDialogs.answerNext(dir->filePath(u"备份.usb"_s));
        commands->restoreOperators();

        // After the restore the operator file holds exactly the backup's bytes.
        QCOMPARE(userFileBytes(), dir->readFile(u"备份.usb"_s));
        QCOMPARE(office->logged.size(), 2); // the backup, then the restore
        QCOMPARE(office->logged.last(),
                 u"还原用户信息|从“"_s + dir->filePath(u"备份.usb"_s) + u"”还原"_s);
        // The success notice carries the title 备份完成, as the backup's does.
        QCOMPARE(describeAll(office->messages),
                 (QStringList{RestoreAsked, describe(MessageIcon::Information, u"备份完成"_s,
                                                     u"用户信息还原完成！请重新运行本程序。"_s)}));
        // A successful restore ends the program, so it starts again with the restored operators.
        QVERIFY(office->exit.ended());
    }

    void failedRestoreKeepsTheProgramRunning()
    {
        seedAsAdministrator();
        backUpTo(u"备份.usb"_s);
        const QByteArray before = userFileBytes();

        office->messages.answerNext(MessageAnswer::Yes);
        office->messages.answerNext(MessageAnswer::Ok); // failed
        office->fileDialogs.answerNext(dir->filePath(u"备份.usb"_s));
        {
            // The operator file is read, for the right and the backup, but cannot be replaced.
            const UserFileTrouble full(*dir, u"no room to write"_s);
            // The trouble stays in place while the restore runs.
            QVERIFY(full.ready());
            commands->restoreOperators();
        }

        QCOMPARE(describeAll(office->messages),
                 (QStringList{RestoreAsked,
                              describe(MessageIcon::Information, u"备份失败"_s,
                                       u"用户信息还原失败！请检查你的系统并稍后再试。"_s)}));
        // Only the backup's log line: a failed restore logs nothing.
        QCOMPARE(office->logged.size(), 1); // the backup alone: nothing was restored
        QVERIFY(!office->exit.ended());
        QCOMPARE(userFileBytes(), before);
        // Only the operator file and the backup remain: the failed replacement leaves no temporary
        // file behind.
        QCOMPARE(entries(), (QStringList{u"system.dat"_s, u"备份.usb"_s}));
    }
};

// QTEST_MAIN creates the application object and runs every private slot as a test; the moc include
// is needed because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestOperatorAdmin)
#include "tst_operatoradmin.moc"
