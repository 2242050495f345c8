#include "FakeSecretStore.h"
#include "ModalStep.h"
#include "Patience.h"
#include "ScriptedMessages.h"
#include "TestKeyLimits.h"
#include "TestProgramDir.h"
#include "WithoutWriteAccess.h"
#include "app/Counter.h"
#include "app/DataDirectoryStart.h"
#include "operators/LoginWindow.h"
#include "platform/BuildSettings.h"
#include "platform/EncipheredFile.h"
#include "platform/Gbk.h"
#include "platform/KeyFileSecretStore.h"
#include "platform/ProgramLock.h"
#include "storage/RecordStores.h"
#include "storage/UserFile.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMap>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QtEndian>
#include <memory>
#include <sys/stat.h>

using namespace quorvel;
using namespace Qt::StringLiterals;

using test::control;
using test::items;

namespace {

const BuildSettings Build{test::TestPassPhrase, u"21232f297a57a5a743894a0e4a801fc3"_s,
                          u"https://quorvel.example"_s, test::TestPassPhrase, true};

LoginWindow* shownLoginWindow()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* login = qobject_cast<LoginWindow*>(window); login && login->isVisible())
            return login;
    }
    return nullptr;
}

int modeOf(const QString& path)
{
    struct stat status
    {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0
               ? static_cast<int>(status.st_mode & 0777)
               : -1;
}

QComboBox* operatorBox(const QWidget& window)
{
    return control<QComboBox>(window, u"用户组合框"_s);
}

// How long a copy of the program, started beside the test on a busy machine, may take to
// come up; the tests wait for it to hold its lock, never for a time.
constexpr int ProgramStartTimeoutMs = 120'000;

// Whether the process holds a lock on the file, as the system lists its locks. Asked
// without taking the lock, which would keep the process itself from taking it.
bool holdsLockOn(qint64 pid, const QString& path)
{
    struct stat status
    {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    QFile locks(u"/proc/locks"_s);
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    // "1: FLOCK  ADVISORY  WRITE 4711 08:01:131 0 EOF": the holder, then device:inode.
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 6 && fields[1] == "FLOCK" && fields[4].toLongLong() == pid &&
            fields[5].split(':').value(2).toULongLong() == status.st_ino)
            return true;
    }
    return false;
}

// Every file of the directory with its bytes: what "touch nothing" is checked against.
QMap<QString, QByteArray> contentsOf(const QString& dir)
{
    QMap<QString, QByteArray> contents;
    for (const QFileInfo& entry : QDir(dir).entryInfoList(QDir::AllEntries | QDir::System |
                                                          QDir::Hidden | QDir::NoDotAndDotDot)) {
        QFile file(entry.filePath());
        contents[entry.fileName()] =
            entry.isFile() && file.open(QIODevice::ReadOnly) ? file.readAll() : "<not a file>"_ba;
    }
    return contents;
}

} // namespace

// The program's start: the login window comes first, the operator file's key is derived
// meanwhile, and the list of operators follows without the operator doing anything.
class TestCounter : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestProgramDir> dir;

    // The operators stored, so that the program reads the file and writes nothing.
    void seedOperators()
    {
        UserFile seeder(dir->path(), Build.UserFilePassPhrase, test::quickKeyLimits());
        QVERIFY(seeder.SeedDefaultAccounts({u"超级管理员"_s}, {u"d1"_s}, {u"管理员"_s},
                                           {u"管理员"_s}, {u"真"_s}));
    }

    // The program itself, as the café starts it, on the test's directory; back once it
    // holds the directory's lock.
    void startProgram(QProcess& program)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        environment.insert(u"QUORVEL_PASSPHRASE"_s, QString::fromLatin1(Build.UserFilePassPhrase));
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(QUORVEL_PROGRAM_PATH), {u"--dir"_s, dir->path()});
        QVERIFY(program.waitForStarted());
        const QString lock = dir->filePath(u"quorvel.lock"_s);
        QTRY_VERIFY_WITH_TIMEOUT(holdsLockOn(program.processId(), lock) ||
                                     program.state() == QProcess::NotRunning,
                                 ProgramStartTimeoutMs);
        QCOMPARE(program.state(), QProcess::Running);
    }

    // Presses OK on the real message box the start shows, noting its title and text as
    // "title|text" and checking its icon.
    [[nodiscard]] static test::ModalStep okOnBox(QString& shown, QMessageBox::Icon icon)
    {
        return test::ModalStep([&shown, icon](QDialog& dialog) {
            auto* box = qobject_cast<QMessageBox*>(&dialog);
            QVERIFY(box != nullptr);
            shown = box->windowTitle() + u'|' + box->text();
            QCOMPARE(box->icon(), icon);
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        });
    }

    static void end(QProcess& program)
    {
        program.kill();
        QVERIFY(program.waitForFinished(-1));
    }

private slots:
    void init()
    {
        dir = std::make_unique<test::TestProgramDir>();
        QVERIFY(dir->isValid());
    }

    void cleanup()
    {
        dir.reset();
        test::verifyNoWindowLeftOpen();
    }

    void theLoginWindowComesBeforeTheOperatorFileIsRead_data()
    {
        QTest::addColumn<bool>("firstStart");
        QTest::addColumn<QStringList>("operators");
        QTest::newRow("first start") << true << QStringList{u"超级管理员"_s};
        QTest::newRow("operators stored") << false << QStringList{u"超级管理员"_s, u"老板"_s};
    }
    void theLoginWindowComesBeforeTheOperatorFileIsRead()
    {
        QFETCH(bool, firstStart);
        QFETCH(QStringList, operators);
        if (!firstStart) {
            UserFile seeder(dir->path(), Build.UserFilePassPhrase, test::quickKeyLimits());
            QVERIFY(seeder.SeedDefaultAccounts(operators, {u"d1"_s, u"d2"_s},
                                               {u"管理员"_s, u"网管"_s}, {u"管理员"_s}, {u"真"_s}));
        }
        const QByteArray before = dir->readFile(u"system.dat"_s);

        Counter counter(ProgramPlaces::portable(dir->path()), Build);
        QVERIFY(counter.start());
        LoginWindow* login = shownLoginWindow();
        QVERIFY(login != nullptr);
        QCOMPARE(operatorBox(*login)->count(), 0);
        QCOMPARE(dir->readFile(u"system.dat"_s), before);

        // The program's own key derivation, standard limits: slow enough to be seen under way.
        QTRY_COMPARE_WITH_TIMEOUT(items(operatorBox(*login)), operators, test::PatienceMs);
        QCOMPARE(operatorBox(*login)->currentIndex(), 0);
        EncipheredFile reader(Build.UserFilePassPhrase);
        QCOMPARE(reader.read(dir->filePath(u"system.dat"_s)).status, EncipheredFile::Status::Ok);
        // The file a first start makes has the program's own limits: 2 passes over 64 MiB.
        if (firstStart) {
            const QByteArray stored = dir->readFile(u"system.dat"_s);
            QCOMPARE(qFromLittleEndian<quint32>(stored.constData() + 8), 2u);
            QCOMPARE(qFromLittleEndian<quint32>(stored.constData() + 12), 65536u);
        }
    }

    // The login's log entries go into the history once the main window is first painted,
    // so that the operator does not wait for their synced commits; a program that ends
    // before that paint still writes them, in their order.
    void theLoginIsLoggedEvenBeforeTheFirstPaint()
    {
        UserFile seeder(dir->path(), Build.UserFilePassPhrase, test::quickKeyLimits());
        QVERIFY(seeder.SeedDefaultAccounts({u"超级管理员"_s}, {Build.InitialAdministratorDigest},
                                           {u"管理员"_s}, {u"管理员"_s}, {u"真"_s}));
        QVERIFY(dir->writeFile(u"mine.ini"_s,
                               Gbk::encode(u"[基本]\r\n名称=星光网吧\r\n机器=3\r\n"_s).value()));
        QVERIFY(QDir(dir->path()).mkpath(u"Skins"_s));
        QVERIFY(dir->writeFile(u"Skins/mxskin21.skn"_s, QByteArrayLiteral("skin")));
        {
            RecordStores maker;
            QVERIFY(maker.createTiming(dir->filePath(u"bak.edb"_s), Build.UserFilePassPhrase));
            QVERIFY(maker.createLedger(dir->filePath(u"zb.edb"_s), Build.UserFilePassPhrase));
        }
        {
            Counter counter(ProgramPlaces::portable(dir->path()), Build);
            QVERIFY(counter.start());
            LoginWindow* login = shownLoginWindow();
            QVERIFY(login != nullptr);
            QTRY_VERIFY_WITH_TIMEOUT(operatorBox(*login)->count() > 0, test::PatienceMs);
            auto* password = login->findChild<QLineEdit*>(u"口令编辑框"_s);
            QVERIFY(password != nullptr);
            QTest::keyClicks(password, u"wrong"_s);
            {
                const test::ModalStep step([](QDialog& dialog) {
                    auto* box = qobject_cast<QMessageBox*>(&dialog);
                    QVERIFY(box != nullptr);
                    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
                });
                QTest::keyClick(password, Qt::Key_Return);
                QVERIFY(step.ran());
            }
            QTest::keyClicks(password, u"admin"_s);
            // The main window is made and shown at the Enter; the program ends before any
            // event, so before its first paint.
            QTest::keyClick(password, Qt::Key_Return);
        }
        RecordStores reader;
        QVERIFY(reader.openHistory(dir->filePath(u"history.edb"_s), Build.UserFilePassPhrase));
        const std::optional<QList<LoggedEntry>> logged =
            reader.history().reports().entries(QDate(2000, 1, 1), QDate(2100, 1, 1));
        QVERIFY(logged.has_value());
        QStringList actions;
        for (const LoggedEntry& entry : *logged) // newest first
            actions.prepend(entry.entry.action + u'|' + entry.entry.details.left(2));
        QCOMPARE(actions.size(), 2);
        QCOMPARE(actions.last(), u"登录|成功"_s);
        QVERIFY2(actions.first().startsWith(u"登录|失败"_s), qPrintable(actions.first()));
    }

    // A second copy on the same directory would undo what the first one does. It says so
    // and ends before it reads anything: the files, and whatever the first copy is just
    // writing, stay as they are.
    void aSecondCopyEndsAtOnce()
    {
        seedOperators();
        QProcess first;
        startProgram(first);
        if (QTest::currentTestFailed())
            return;
        // What the first copy may be writing just now, and a super-journal of its check-out.
        QVERIFY(dir->writeFile(u"mine.ini.quorvel-tmp.Ab3dE9"_s, "half a file"));
        QVERIFY(dir->writeFile(u"bak.edb-mj1A2B3C9D4"_s, "super-journal"));
        const QMap<QString, QByteArray> before = contentsOf(dir->path());

        QString shown;
        test::ModalStep answer = okOnBox(shown, QMessageBox::Information);
        {
            Counter second(ProgramPlaces::portable(dir->path()), Build);
            QVERIFY(!second.start());
            QVERIFY(answer.ran());
            QVERIFY(!answer.leftOpen());
            QCOMPARE(shown, u"信息|程序已经在运行。"_s);
            QCOMPARE(shownLoginWindow(), nullptr);
        }
        QCOMPARE(contentsOf(dir->path()), before);
        QCOMPARE(first.state(), QProcess::Running);
        end(first);
    }

    // A killed copy leaves its lock file, but the system has let go of its lock: the next
    // start takes the directory, and removes what the killed copy left half written.
    void aLockLeftByAKilledCopyIsTakenOver()
    {
        seedOperators();
        const QByteArray operators = dir->readFile(u"system.dat"_s);
        QProcess killed;
        startProgram(killed);
        if (QTest::currentTestFailed())
            return;
        end(killed);
        QVERIFY(QFileInfo::exists(dir->filePath(u"quorvel.lock"_s)));
        const QStringList leftovers{u"system.dat.quorvel-tmp.x7Yq2K"_s, u"mine.ini.Ab3dE9"_s,
                                    u"bak.edb-mj1A2B3C9D4"_s};
        const QStringList usersOwn{u"mine.ini.backup"_s, u"zb.edb.2004"_s};
        for (const QString& name : leftovers + usersOwn)
            QVERIFY(dir->writeFile(name, "x"));

        Counter counter(ProgramPlaces::portable(dir->path()), Build);
        QVERIFY(counter.start());
        QVERIFY(shownLoginWindow() != nullptr);
        QCOMPARE(ProgramLock(dir->filePath(u"quorvel.lock"_s)).status(),
                 ProgramLock::Status::HeldByAnother);
        QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 (QStringList{u"mine.ini.backup"_s, u"quorvel.lock"_s, u"system.dat"_s,
                              u"zb.edb.2004"_s}));
        QCOMPARE(dir->readFile(u"system.dat"_s), operators);
    }

    // Something else where the lock file belongs (here a folder) locks nothing: rather
    // than run beside a copy it cannot see, the program says so and ends.
    void aLockThatCannotBeTakenEndsTheStart()
    {
        seedOperators();
        QVERIFY(QDir(dir->path()).mkdir(u"quorvel.lock"_s));
        const QMap<QString, QByteArray> before = contentsOf(dir->path());
        QString shown;
        test::ModalStep answer = okOnBox(shown, QMessageBox::Critical);
        {
            Counter counter(ProgramPlaces::portable(dir->path()), Build);
            QVERIFY(!counter.start());
            QVERIFY(answer.ran());
            QCOMPARE(shownLoginWindow(), nullptr);
        }
        QCOMPARE(shown, u"错误|无法锁定程序文件夹：文件“"_s + dir->filePath(u"quorvel.lock"_s) +
                            u"”不能建立或锁定。为免两个程序同时改写数据，程序没有启动。"
                            u"请检查这个文件和它所在的文件夹。"_s);
        QCOMPARE(contentsOf(dir->path()), before);
    }

    // A program directory still to be made is made at the start, as ever, and locked.
    void aDirectoryStillToBeMadeIsMadeAndLocked()
    {
        const QString programDir = dir->filePath(u"网吧/计时"_s);
        Counter counter(ProgramPlaces::portable(programDir), Build);
        QVERIFY(counter.start());
        QVERIFY(shownLoginWindow() != nullptr);
        QCOMPARE(ProgramLock(programDir + u"/quorvel.lock"_s).status(),
                 ProgramLock::Status::HeldByAnother);
    }

    // A folder that takes no new file cannot hold a lock file; it takes no write either, so
    // two copies can spoil nothing there, and the program starts as it always did.
    void aReadOnlyFolderStartsWithoutALock()
    {
        seedOperators();
        const test::WithoutWriteAccess readOnly(dir->path(), dir->path());
        Counter counter(ProgramPlaces::portable(dir->path()), Build);
        QVERIFY(counter.start());
        QVERIFY(shownLoginWindow() != nullptr);
        QVERIFY(!QFileInfo::exists(dir->filePath(u"quorvel.lock"_s)));
    }

    // The first start of a new data folder, as main() makes it: a pass phrase of the
    // folder's own, kept in the desktop's store, and nothing in the folder that another
    // account of the machine could read.
    void aFirstStartKeepsItsFilesToItself()
    {
        const ProgramPlaces places = ProgramPlaces::portable(dir->filePath(u"cafe"_s));
        test::ScriptedMessages messages;
        QVERIFY(DataDirectoryStart(places, messages).prepare());
        test::FakeSecretStore desktop;
        KeyFileSecretStore keyFile(dir->filePath(u"keys"_s));
        BuildSettings build = Build; // the public pass phrase built in, none chosen
        build.PassPhraseChosen = false;
        {
            Counter counter(places, build, PassPhraseKeepers{desktop, keyFile});
            QVERIFY(counter.start());
            LoginWindow* login = shownLoginWindow();
            QVERIFY(login != nullptr);
            QTRY_COMPARE_WITH_TIMEOUT(operatorBox(*login)->count(), 1, test::PatienceMs);
        }
        QCOMPARE(messages.shown().size(), 0);
        const QString account = QFileInfo(places.dataDir).canonicalFilePath();
        QVERIFY(desktop.kept.contains(account));
        EncipheredFile own(desktop.kept.value(account));
        QCOMPARE(own.read(places.dataDir + u"/system.dat"_s).status, EncipheredFile::Status::Ok);
        EncipheredFile open(Build.UserFilePassPhrase);
        QCOMPARE(open.read(places.dataDir + u"/system.dat"_s).status,
                 EncipheredFile::Status::Unreadable);

        QStringList modes;
        QDirIterator files(places.dataDir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                           QDirIterator::Subdirectories);
        modes.append(u"."_s + u' ' + QString::number(modeOf(places.dataDir), 8));
        while (files.hasNext()) {
            const QString path = files.next();
            modes.append(QDir(places.dataDir).relativeFilePath(path) + u' ' +
                         QString::number(modeOf(path), 8));
        }
        modes.sort();
        QCOMPARE(modes, (QStringList{u". 700"_s, u"quorvel.lock 600"_s, u"system.dat 600"_s}));
    }
};

QTEST_MAIN(TestCounter)
#include "tst_counter.moc"
