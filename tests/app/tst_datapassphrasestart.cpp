#include "FakeSecretStore.h"
#include "ModalStep.h"
#include "ScriptedMessages.h"
#include "TestKeyLimits.h"
#include "TestProgramDir.h"
#include "app/DataPassPhraseStart.h"
#include "platform/DataPassPhrase.h"
#include "platform/KeyFileSecretStore.h"
#include "platform/SecretStore.h"
#include "storage/DataFileKey.h"
#include "storage/PassPhraseMove.h"
#include "storage/RecordStores.h"
#include "storage/UserFile.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QTest>
#include <optional>
#include <sys/stat.h>

using namespace quorvel;
using namespace Qt::StringLiterals;

namespace {

int modeOf(const QString& path)
{
    struct stat status
    {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0
               ? static_cast<int>(status.st_mode & 0777)
               : -1;
}

} // namespace

// The pass phrase a start chooses for the café's files: a folder's own, made at its first
// start and kept in the desktop's store or, where none answers, in a private key file; the
// move of a café still under the public pass phrase; and the question for it where the
// files open under nothing this machine keeps.
class TestDataPassPhraseStart : public QObject
{
    Q_OBJECT

    std::optional<test::TestProgramDir> data;
    std::optional<test::TestProgramDir> home;
    test::FakeSecretStore desktop;
    std::optional<KeyFileSecretStore> keyFile;
    test::ScriptedMessages messages;

    // The build as the package has it: the public pass phrase built in, none chosen.
    [[nodiscard]] static BuildSettings publicBuild()
    {
        BuildSettings build;
        build.BuiltInPassPhrase = test::TestPassPhrase;
        build.UserFilePassPhrase = test::TestPassPhrase;
        return build;
    }

    [[nodiscard]] std::optional<QByteArray> choose(const BuildSettings& build = publicBuild())
    {
        DataPassPhraseStart start(data->path(), build, PassPhraseKeepers{desktop, *keyFile},
                                  messages, test::QuickDatabaseKeyIterations);
        std::optional<QByteArray> chosen = start.choose();
        notice = start.notice();
        return chosen;
    }

    // What the start has to say once the login window is up.
    QString notice;

    [[nodiscard]] QString account() const { return QFileInfo(data->path()).canonicalFilePath(); }

    // A café's operators and ledger, under `passPhrase`.
    void makeCafe(const QByteArray& passPhrase)
    {
        UserFile operators(data->path(), passPhrase, test::quickKeyLimits());
        QVERIFY(operators.SeedDefaultAccounts({u"超级管理员"_s}, {u"d1"_s}, {u"管理员"_s},
                                              {u"管理员"_s}, {u"真"_s}));
        RecordStores stores(test::QuickDatabaseKeyIterations);
        QVERIFY(stores.createLedger(data->filePath(u"zb.edb"_s), passPhrase));
    }

    // Every file of the café opens under `passPhrase`.
    void verifyCafeUnder(const QByteArray& passPhrase)
    {
        for (const QString& path : DataPassPhraseStart::presentFiles(data->path()))
            QVERIFY2(DataFileKey::opensUnder(path, passPhrase, test::QuickDatabaseKeyIterations),
                     qPrintable(path));
        UserFile operators(data->path(), passPhrase, test::quickKeyLimits());
        QCOMPARE(operators.LoadOperators(), 1);
    }

private slots:
    void init()
    {
        data.emplace();
        home.emplace();
        desktop = test::FakeSecretStore();
        keyFile.emplace(home->filePath(u"keys"_s));
        messages.clear();
    }

    void cleanup()
    {
        QVERIFY(!messages.hasQueuedAnswers());
        keyFile.reset();
        data.reset();
        home.reset();
    }

    // A folder without files gets 256 random bits of its own, kept in the desktop's store
    // under the folder's canonical path, and the same again at the next start.
    void aNewFolderGetsAPassPhraseOfItsOwn()
    {
        const std::optional<QByteArray> chosen = choose();
        QVERIFY(chosen);
        QVERIFY(*chosen != test::TestPassPhrase);
        QVERIFY(DataPassPhrase::isRawKey(*chosen));
        QCOMPARE(chosen->size(), DataPassPhrase::HexDigits + 3);
        QCOMPARE(desktop.kept.value(account()), *chosen);
        QCOMPARE(messages.shown().size(), 0);
        QVERIFY(!QFileInfo::exists(keyFile->pathFor(account())));

        makeCafe(*chosen);
        QCOMPARE(choose(), chosen);
        // Another folder, another pass phrase.
        test::TestProgramDir other;
        const std::optional<QByteArray> second =
            DataPassPhraseStart(other.path(), publicBuild(), PassPhraseKeepers{desktop, *keyFile},
                                messages)
                .choose();
        QVERIFY(second && *second != *chosen);
    }

    // Without a store that answers, the pass phrase goes into a key file only the owner can
    // read, in a folder only he can enter, and the operator is told once.
    void withoutAStoreTheKeyFileKeepsIt()
    {
        desktop.answers = false;
        const std::optional<QByteArray> chosen = choose();
        QVERIFY(chosen && DataPassPhrase::isRawKey(*chosen));
        const QString path = keyFile->pathFor(account());
        // Said once the login window is up, in front of it; nothing stops the start.
        QCOMPARE(notice, u"本机的密钥库没有应答（没有会话总线），数据口令保存在只有本账户能读"
                         u"的文件“"_s +
                             QDir::toNativeSeparators(path) + u"”中。"_s);
        QCOMPARE(messages.shown().size(), 0);
        QCOMPARE(modeOf(path), 0600);
        QCOMPARE(modeOf(QFileInfo(path).path()), 0700);

        // Once: the next start finds it there and says nothing, even with the store back.
        makeCafe(*chosen);
        messages.clear();
        desktop.answers = true;
        QCOMPARE(choose(), chosen);
        QCOMPARE(messages.shown().size(), 0);
        QVERIFY(notice.isEmpty());
    }

    // Where nothing can keep a new pass phrase the program does not start, and the public
    // one is never taken instead; QUORVEL_PASSPHRASE still wins over everything.
    void thePublicPassPhraseIsNeverANewFoldersOwn()
    {
        desktop.answers = false;
        keyFile.emplace(u"/proc/quorvel-keys"_s); // no one can make it
        messages.answerNext(MessageAnswer::Ok);
        messages.answerNext(MessageAnswer::Ok);
        QCOMPARE(choose(), std::nullopt);
        QCOMPARE(messages.shown().size(), 2);
        QVERIFY(messages.shown()[0].text.startsWith(u"数据口令无法保存"_s));
        QCOMPARE(messages.shown()[1].icon, MessageIcon::Stop);

        BuildSettings chosen = publicBuild();
        chosen.UserFilePassPhrase = "Own-phrase#1";
        chosen.PassPhraseChosen = true;
        QCOMPARE(choose(chosen), QByteArray("Own-phrase#1"));
        desktop.answers = true;
        QCOMPARE(choose(chosen), QByteArray("Own-phrase#1"));
        QVERIFY(desktop.kept.isEmpty());
    }

    // A café under the public pass phrase is asked once a start; "否" leaves everything as
    // it is, "是" moves every file to a pass phrase of its own.
    void aCafeUnderThePublicPassPhraseIsMovedWhenItSaysYes()
    {
        makeCafe(test::TestPassPhrase);
        const QString question = u"数据文件使用公开的默认口令，是否改用本机专用的口令？"_s;
        messages.answerNext(MessageAnswer::No);
        QCOMPARE(choose(), test::TestPassPhrase);
        QCOMPARE(messages.texts(), QStringList{question});
        QVERIFY(desktop.kept.isEmpty());
        verifyCafeUnder(test::TestPassPhrase);

        messages.clear();
        messages.answerNext(MessageAnswer::Yes);
        messages.answerNext(MessageAnswer::Ok);
        const std::optional<QByteArray> chosen = choose();
        QVERIFY(chosen && DataPassPhrase::isRawKey(*chosen));
        QCOMPARE(desktop.kept.value(account()), *chosen);
        QCOMPARE(messages.texts().size(), 2);
        QCOMPARE(messages.texts().first(), question);
        verifyCafeUnder(*chosen);
        QVERIFY(!DataFileKey::opensUnder(data->filePath(u"zb.edb"_s), test::TestPassPhrase,
                                         test::QuickDatabaseKeyIterations));

        // Asked no more.
        messages.clear();
        QCOMPARE(choose(), chosen);
        QCOMPARE(messages.shown().size(), 0);
    }

    // A move cut short by a crash is finished at the next start without a question, under
    // the pass phrase kept before it began.
    void aMoveCutShortIsFinished()
    {
        makeCafe(test::TestPassPhrase);
        const QByteArray own = DataPassPhrase::make();
        desktop.kept.insert(account(), own);
        QVERIFY(data->writeFile(PassPhraseMove::stateFileName(), QByteArray()));
        messages.answerNext(MessageAnswer::Ok);
        QCOMPARE(choose(), own);
        QCOMPARE(messages.shown().size(), 1);
        QVERIFY(messages.shown().first().text.startsWith(u"数据文件已改用本机专用的口令"_s));
        QVERIFY(!PassPhraseMove::underWay(data->path()));
        verifyCafeUnder(own);
    }

    // A backup put back on a new machine: its files open under nothing kept here, so the
    // start asks for the pass phrase, typed as a person does, and keeps it once it fits.
    void aRestoredBackupAsksForItsPassPhrase()
    {
        const QByteArray own = DataPassPhrase::make();
        makeCafe(own);

        std::optional<test::ModalStep> second;
        test::ModalStep first([&](QDialog& prompt) {
            QCOMPARE(prompt.windowTitle(), u"数据口令"_s);
            second.emplace([&](QDialog& again) {
                // Written down in groups, without its "x'…'".
                QString grouped;
                const QString digits = QString::fromLatin1(own.mid(2, 64)).toUpper();
                for (int i = 0; i < digits.size(); i += 8)
                    grouped += digits.mid(i, 8) + u' ';
                auto* box = test::control<QLineEdit>(again, u"口令编辑框"_s);
                QVERIFY(box->text().isEmpty());
                QTest::keyClicks(box, grouped);
                QTest::keyClick(box, Qt::Key_Return);
            });
            auto* box = test::control<QLineEdit>(prompt, u"口令编辑框"_s);
            QTest::keyClicks(box, u"Quorvel-2.02#k"_s);
            QTest::keyClick(box, Qt::Key_Return);
        });
        messages.answerNext(MessageAnswer::Ok); // the wrong one
        QCOMPARE(choose(), own);
        QVERIFY(first.ran() && second && second->ran());
        QCOMPARE(messages.texts(), QStringList{u"这个数据口令打不开数据文件，请重新输入！"_s});
        QCOMPARE(desktop.kept.value(account()), own);

        // Given up: the program does not start.
        desktop.kept.clear();
        messages.clear();
        test::ModalStep quit([](QDialog& prompt) {
            QTest::mouseClick(test::control<QPushButton>(prompt, u"退出按钮"_s), Qt::LeftButton);
        });
        QCOMPARE(choose(), std::nullopt);
        QVERIFY(quit.ran());
        verifyCafeUnder(own);
    }
};

QTEST_MAIN(TestDataPassPhraseStart)
#include "tst_datapassphrasestart.moc"
