#include "ModalStep.h"
#include "Patience.h"
#include "TestKeyLimits.h"
#include "TestProgramDir.h"
#include "app/Counter.h"
#include "operators/LoginWindow.h"
#include "platform/BuildSettings.h"
#include "platform/EncipheredFile.h"
#include "storage/UserFile.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QtEndian>
#include <memory>

using namespace quorvel;
using namespace Qt::StringLiterals;

using test::control;
using test::items;

namespace {

const BuildSettings Build{test::TestPassPhrase, u"21232f297a57a5a743894a0e4a801fc3"_s,
                          u"https://quorvel.example"_s};

LoginWindow* shownLoginWindow()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* login = qobject_cast<LoginWindow*>(window); login && login->isVisible())
            return login;
    }
    return nullptr;
}

QComboBox* operatorBox(const QWidget& window)
{
    return control<QComboBox>(window, u"用户组合框"_s);
}

} // namespace

// The program's start: the login window comes first, the operator file's key is derived
// meanwhile, and the list of operators follows without the operator doing anything.
class TestCounter : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestProgramDir> dir;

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

        Counter counter(dir->path(), Build);
        counter.start();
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
};

QTEST_MAIN(TestCounter)
#include "tst_counter.moc"
