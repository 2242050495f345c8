#include "CrashSeed.h"
#include "FullDisk.h"
#include "Patience.h"
#include "TestKeyLimits.h"
#include "TestProgramDir.h"
#include "platform/EncipheredFile.h"
#include "storage/DataFileKey.h"
#include "storage/PassPhraseMove.h"
#include "storage/RecordStores.h"
#include "storage/UserFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <map>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <sys/stat.h>

using namespace quorvel;
using namespace Qt::StringLiterals;
using Step = PassPhraseMove::Step;
using Failure = PassPhraseMove::Failure;

namespace {

const QByteArray OldPhrase = test::TestPassPhrase;
// A key as the program makes one: 256 random bits in SQLCipher's raw-key text.
const QByteArray NewKey =
    QByteArrayLiteral("x'3f9a0c51e27b84d6a1c0ffee5e1d2b3c4d5e6f708192a3b4c5d6e7f8091a2b3c'");
// Under which the files of another café are.
const QByteArray OtherPhrase = QByteArrayLiteral("Other-cafe#5");
constexpr int Iterations = test::QuickDatabaseKeyIterations;

const QString OperatorFile = UserFile::fileName();
const QString TimingFile = TimingTable::fileName();
const QString LedgerFile = Ledger::fileName();
const QString HistoryFile = History::fileName();

// The modes the café's files are given, each its own, so that a file that loses its mode
// or takes another's is seen.
const std::map<QString, mode_t> Modes{
    {OperatorFile, 0600}, {TimingFile, 0640}, {LedgerFile, 0604}, {HistoryFile, 0660}};

mode_t modeOf(const QString& path)
{
    struct stat status
    {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

bool setMode(const QString& path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

QStringList filesIn(const QString& dir)
{
    QStringList names =
        QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// Every file of the folder, journals too, with its bytes and mode.
bool copyFolder(const QString& from, const QString& to)
{
    for (const QString& name : filesIn(from)) {
        const QString target = to + u'/' + name;
        QFile::remove(target);
        if (!QFile::copy(from + u'/' + name, target) ||
            !setMode(target, modeOf(from + u'/' + name)))
            return false;
    }
    return true;
}

std::map<QString, QByteArray> bytesIn(const QString& dir)
{
    std::map<QString, QByteArray> bytes;
    for (const QString& name : filesIn(dir)) {
        QFile file(dir + u'/' + name);
        bytes[name] = file.open(QIODevice::ReadOnly) ? file.readAll() : "unreadable";
    }
    return bytes;
}

struct SqliteCloser
{
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Sqlite = std::unique_ptr<sqlite3, SqliteCloser>;

// A connection to the database keyed with the pass phrase, as the program keys it; opened
// for writing, so that a journal a crash left is rolled back as the next start would.
Sqlite openKeyed(const QString& path, const QByteArray& phrase, int flags = SQLITE_OPEN_READWRITE)
{
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, flags, nullptr);
    Sqlite db(raw);
    if (rc != SQLITE_OK ||
        sqlite3_key(raw, phrase.constData(), static_cast<int>(phrase.size())) != SQLITE_OK)
        return nullptr;
    if (!phrase.startsWith("x'")) {
        const QByteArray rounds = "PRAGMA kdf_iter = " + QByteArray::number(Iterations);
        if (sqlite3_exec(raw, rounds.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            return nullptr;
    }
    return db;
}

QString valueText(sqlite3_stmt* statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return u'i' + QString::number(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
        return u'r' + QString::number(sqlite3_column_double(statement, column), 'g', 17);
    case SQLITE_TEXT:
        return u't' + QString::fromUtf8(
                          reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                          sqlite3_column_bytes(statement, column));
    case SQLITE_BLOB:
        return u'b' + QString::fromLatin1(QByteArray(static_cast<const char*>(
                                                         sqlite3_column_blob(statement, column)),
                                                     sqlite3_column_bytes(statement, column))
                                              .toHex());
    default:
        return u"null"_s;
    }
}

// The rows of one query, a line each; nothing when it fails.
std::optional<QStringList> rowsOf(sqlite3* db, const QByteArray& sql)
{
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &raw, nullptr) != SQLITE_OK)
        return std::nullopt;
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
    QStringList rows;
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        QStringList values;
        for (int column = 0; column < sqlite3_column_count(raw); ++column)
            values.append(valueText(raw, column));
        rows.append(values.join(u'|'));
    }
    return rc == SQLITE_DONE ? std::optional(rows) : std::nullopt;
}

// What a file holds under the pass phrase, as the next start reads it: the operator file's
// text; a database's schema, every row of every table with its rowid, and its version
// number. Nothing when it does not open under the pass phrase.
std::optional<QStringList> contentsUnder(const QString& path, const QByteArray& phrase)
{
    if (QFileInfo(path).fileName() == OperatorFile) {
        EncipheredFile file(phrase);
        const EncipheredFile::ReadResult read = file.read(path);
        if (read.status != EncipheredFile::Status::Ok)
            return std::nullopt;
        return QStringList{QString::fromLatin1(read.plainBytes.toHex())};
    }
    const Sqlite db = openKeyed(path, phrase);
    if (!db)
        return std::nullopt;
    const std::optional<QStringList> schema =
        rowsOf(db.get(), "SELECT type, name, sql FROM sqlite_master ORDER BY name");
    const std::optional<QStringList> tables =
        rowsOf(db.get(), "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    const std::optional<QStringList> version = rowsOf(db.get(), "PRAGMA user_version");
    if (!schema || !tables || !version)
        return std::nullopt;
    QStringList contents = *schema + *version;
    for (const QString& table : *tables) {
        // rowsOf gave the name as "t" + the name.
        const QByteArray name = '"' + table.mid(1).toUtf8().replace('"', "\"\"") + '"';
        // With each row's rowid, which a ledger record's identity is made of; a table
        // without one is in the order of its key.
        std::optional<QStringList> rows =
            rowsOf(db.get(), "SELECT rowid, * FROM " + name + " ORDER BY rowid");
        if (!rows)
            rows = rowsOf(db.get(), "SELECT * FROM " + name);
        if (!rows)
            return std::nullopt;
        contents.append(table);
        contents += *rows;
    }
    return contents;
}

// The ledger's records as they lie in the file, its journal not looked at.
qint64 recordsOnDisk(const QString& path, const QByteArray& phrase)
{
    const QByteArray uri =
        "file:" + QFile::encodeName(path).toPercentEncoding("/") + "?immutable=1";
    const Sqlite db =
        openKeyed(QFile::decodeName(uri), phrase, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
    const std::optional<QStringList> count =
        db ? rowsOf(db.get(), "SELECT count(*) FROM records") : std::nullopt;
    return count ? count->first().mid(1).toLongLong() : -1;
}

QString stepName(Step step)
{
    switch (step) {
    case Step::Recorded:
        return u"recorded"_s;
    case Step::OperatorFileWritten:
        return u"written"_s;
    case Step::SourceOpened:
        return u"opened"_s;
    case Step::CopyWritten:
        return u"copy written"_s;
    case Step::CopyRekeyed:
        return u"copy rekeyed"_s;
    case Step::CopyChecked:
        return u"copy checked"_s;
    case Step::CopySynced:
        return u"copy synced"_s;
    case Step::CopyInPlace:
        return u"copy in place"_s;
    case Step::FolderSynced:
        return u"folder synced"_s;
    }
    return {};
}

// How a child's move ended.
struct ChildEnd
{
    bool paused = false; // it stopped where it was told to and was killed there
    QByteArray output;
};

// Runs the child on the folder; a child that pauses is killed where it waits.
ChildEnd runChild(const QString& dir, const QStringList& how)
{
    ChildEnd end;
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(PASSPHRASEMOVE_CHILD_PATH),
                QStringList{dir, QString::fromUtf8(OldPhrase), QString::fromUtf8(NewKey)} + how);
    if (!child.waitForStarted()) {
        QTest::qFail("the child did not start", __FILE__, __LINE__);
        return end;
    }
    for (;;) {
        while (child.canReadLine()) {
            const QByteArray line = child.readLine();
            end.output += line;
            if (line == "paused\n") {
                child.kill();
                if (!child.waitForFinished(test::PatienceMs))
                    QTest::qFail("the child did not end", __FILE__, __LINE__);
                end.paused = true;
                return end;
            }
        }
        if (child.state() == QProcess::NotRunning)
            break;
        if (!child.waitForReadyRead(test::PatienceMs) && child.state() == QProcess::Running) {
            QTest::qFail("the child hangs", __FILE__, __LINE__);
            child.kill();
            child.waitForFinished(test::PatienceMs);
            return end;
        }
    }
    end.output += child.readAll();
    return end;
}

} // namespace

// A café's data folder moved from its old pass phrase to a new one: every file ends under
// the new one with every row it held, and at every moment in between each file opens under
// one of the two with every row, whatever kills the move and wherever.
class TestPassPhraseMove : public QObject
{
    Q_OBJECT

    // The café every test starts from, made by the program's own classes under the old
    // pass phrase; and what its files hold.
    test::TestProgramDir cafe_;
    std::map<QString, QStringList> contents_;

    // Makes `dir` a copy of the café.
    void copyCafe(const test::TestProgramDir& dir)
    {
        QVERIFY(dir.isValid());
        QVERIFY(copyFolder(cafe_.path(), dir.path()));
    }

    // Each file of the folder opens under one pass phrase only, the new one when
    // `moved`, holds what the café's file holds and keeps its mode.
    void checkFiles(const QString& dir, bool moved, const QString& when)
    {
        // Looked at in a copy: opening a file rolls its journal back, which is for the move
        // to do.
        test::TestProgramDir look;
        QVERIFY(copyFolder(dir, look.path()));
        for (const QString& name : DataFileKey::fileNames()) {
            const QString path = look.filePath(name);
            const bool underOld = DataFileKey::opensUnder(path, OldPhrase, Iterations);
            const bool underNew = DataFileKey::opensUnder(path, NewKey, Iterations);
            QVERIFY2(underOld != underNew, qPrintable(u"%1: %2 opens under %3"_s.arg(
                                               when, name, underOld ? u"both"_s : u"neither"_s)));
            QVERIFY2(underNew || !moved, qPrintable(u"%1: %2 is not moved"_s.arg(when, name)));
            const std::optional<QStringList> contents =
                contentsUnder(path, underNew ? NewKey : OldPhrase);
            QVERIFY2(contents, qPrintable(u"%1: %2 does not open"_s.arg(when, name)));
            if (*contents != contents_.at(name))
                qWarning("%s: %s holds other rows", qPrintable(when), qPrintable(name));
            QCOMPARE(*contents, contents_.at(name));
            QCOMPARE(modeOf(dir + u'/' + name), Modes.at(name));
        }
    }

    // The move has ended: the four files and nothing beside them.
    void checkNothingElse(const QString& dir)
    {
        QVERIFY(!PassPhraseMove::underWay(dir));
        QStringList expected = DataFileKey::fileNames();
        expected.sort();
        QCOMPARE(filesIn(dir), expected);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(cafe_.isValid());
        const QDateTime morning(QDate(2024, 3, 1), QTime(9, 0));
        UserFile users(cafe_.path(), OldPhrase, test::quickKeyLimits());
        QVERIFY(users.SeedDefaultAccounts(
            {u"老板"_s, u"小王"_s, u"小李"_s},
            {u"21232f297a57a5a743894a0e4a801fc3"_s, u"e10adc3949ba59abbe56e057f20f883e"_s,
             u"c33367701511b4f6020ec61ded352059"_s},
            {u"管理员"_s, u"网管"_s, u"网管"_s}, {u"管理员"_s, u"网管"_s}, {u"真"_s, u"假"_s}));
        {
            RecordStores stores(Iterations);
            QVERIFY(stores.createTiming(cafe_.filePath(TimingFile), OldPhrase));
            QVERIFY(stores.createLedger(cafe_.filePath(LedgerFile), OldPhrase));
            QVERIFY(stores.openTiming(cafe_.filePath(TimingFile), OldPhrase));
            QVERIFY(stores.openLedger(cafe_.filePath(LedgerFile), OldPhrase));
            QVERIFY(stores.openHistory(cafe_.filePath(HistoryFile), OldPhrase));
            // A café of a chain: the history's outbox and its sequence table hold rows too.
            stores.history().outbox().setQueueing(true);
            QList<StoredMachine> machines;
            for (int i = 1; i <= 5; ++i)
                machines.append(
                    {u"%1号"_s.arg(i, 2, 10, QChar(u'0')), u"未知"_s, {}, {}, {}, {}, {}, {}, {}});
            machines[1] = {u"02号"_s, u"计时"_s, u"09:30"_s,    u"1:05"_s, u"4"_s,
                           {},        {},        u"20240301"_s, u"靠窗"_s};
            QVERIFY(stores.saveMachines(
                machines, AuditEntry{morning, u"小王"_s, u"上机"_s, u"02号"_s, u"计时"_s}));
            for (int serial = 1; serial <= 9; ++serial) {
                const QDateTime time = morning.addSecs(serial * 600);
                const QString machine = u"%1号"_s.arg(serial % 5 + 1, 2, 10, QChar(u'0'));
                QCOMPARE(
                    stores.bookCheckout(
                        {time, serial % 2 ? u"小王"_s : u"小李"_s, machine,
                         StoredMoney::of(serial * 1.5), StoredMoney::of(serial), u"按实收"_s},
                        machines,
                        AuditEntry{time, u"小王"_s, u"下机"_s, machine, u"第%1笔"_s.arg(serial)}),
                    CheckoutWrite::Booked);
                if (serial == 6)
                    QCOMPARE(stores.collect(u"老板"_s, time.addSecs(60)), Collection::Collected);
            }
        }

        // A ledger whose rowids have a gap, as one edited by hand has: they are the records'
        // identities, which a copy must keep.
        {
            const Sqlite db = openKeyed(cafe_.filePath(LedgerFile), OldPhrase);
            QVERIFY(db);
            QCOMPARE(sqlite3_exec(db.get(),
                                  "DELETE FROM records WHERE rowid = 2; PRAGMA user_version = 3",
                                  nullptr, nullptr, nullptr),
                     SQLITE_OK);
            QCOMPARE(rowsOf(db.get(), "SELECT rowid FROM records"),
                     QStringList({u"i1"_s, u"i3"_s}));
        }

        // The ledger as a crash in the middle of a change leaves it: its records deleted on
        // the disk and, beside it, the hot journal that undoes that. Opening it rolls the
        // change back; a move that took the file as it lies would lose the records, and one
        // that left the journal beside the new file would have it rolled back into it.
        {
            test::TestProgramDir scratch;
            const QString work = scratch.filePath(LedgerFile);
            QVERIFY(QFile::copy(cafe_.filePath(LedgerFile), work));
            const Sqlite db = openKeyed(work, OldPhrase);
            QVERIFY(db);
            QCOMPARE(
                sqlite3_exec(db.get(), "BEGIN; DELETE FROM records", nullptr, nullptr, nullptr),
                SQLITE_OK);
            QCOMPARE(sqlite3_db_cacheflush(db.get()), SQLITE_OK);
            QVERIFY(QFile::remove(cafe_.filePath(LedgerFile)));
            QVERIFY(QFile::copy(work, cafe_.filePath(LedgerFile)));
            QVERIFY(QFile::copy(work + u"-journal"_s, cafe_.filePath(LedgerFile + u"-journal"_s)));
        }
        QCOMPARE(recordsOnDisk(cafe_.filePath(LedgerFile), OldPhrase), 0);

        for (const auto& [name, mode] : Modes)
            QVERIFY(setMode(cafe_.filePath(name), mode));
        test::TestProgramDir look;
        copyCafe(look);
        for (const QString& name : DataFileKey::fileNames()) {
            const std::optional<QStringList> contents =
                contentsUnder(look.filePath(name), OldPhrase);
            QVERIFY2(contents, qPrintable(name));
            contents_[name] = *contents;
        }
        // The records booked after the collection are there once the journal is rolled back.
        RecordStores stores(Iterations);
        QVERIFY(stores.openLedger(look.filePath(LedgerFile), OldPhrase));
        QCOMPARE(stores.ledger().count(), 2);
    }

    // The check looks at a file as it lies and changes nothing, not even a journal left
    // beside a database by a crash.
    void opensUnderTellsThePassPhrase()
    {
        test::TestProgramDir dir;
        copyCafe(dir);
        const std::map<QString, QByteArray> before = bytesIn(dir.path());
        for (const QString& name : DataFileKey::fileNames()) {
            const QString path = dir.filePath(name);
            QVERIFY2(DataFileKey::opensUnder(path, OldPhrase, Iterations), qPrintable(name));
            QVERIFY2(!DataFileKey::opensUnder(path, NewKey, Iterations), qPrintable(name));
            QVERIFY2(!DataFileKey::opensUnder(path, OtherPhrase, Iterations), qPrintable(name));
            QVERIFY2(!DataFileKey::opensUnder(path, {}, Iterations), qPrintable(name));
            QCOMPARE(DataFileKey::isOperatorFile(path), name == OperatorFile);
        }
        QVERIFY(bytesIn(dir.path()) == before);
        QVERIFY(!DataFileKey::opensUnder(dir.filePath(u"nothing.edb"_s), OldPhrase, Iterations));
        QCOMPARE(filesIn(dir.path()), filesIn(cafe_.path()));

        // A backup of the operator file is told by its content, whatever its name.
        QVERIFY(QFile::copy(dir.filePath(OperatorFile), dir.filePath(u"周一.usb"_s)));
        QVERIFY(DataFileKey::opensUnder(dir.filePath(u"周一.usb"_s), OldPhrase));
        QVERIFY(!DataFileKey::opensUnder(dir.filePath(u"周一.usb"_s), NewKey));
    }

    // Moved without a kill, with the program's raw key or a pass phrase of the café's own:
    // every file opens under the new pass phrase and not the old, with every row, its mode
    // kept and nothing left beside it; the program's own classes open them.
    void moveKeepsEveryRow_data()
    {
        QTest::addColumn<QByteArray>("newPhrase");
        QTest::newRow("a raw key") << NewKey;
        QTest::newRow("a pass phrase") << QByteArrayLiteral("Eigene-Phrase#9");
    }
    void moveKeepsEveryRow()
    {
        QFETCH(QByteArray, newPhrase);
        test::TestProgramDir dir;
        copyCafe(dir);
        QVERIFY(!PassPhraseMove::underWay(dir.path()));
        QList<std::pair<Step, QString>> steps;
        {
            PassPhraseMove move(dir.path(), OldPhrase, newPhrase, Iterations);
            move.setStepHook([&](Step step, const QString& file) { steps.append({step, file}); });
            const PassPhraseMove::Result result = move.run();
            QVERIFY2(result.done(), qPrintable(result.detail));
            QVERIFY(result.fileName.isEmpty() && result.reason.isEmpty());
        }
        checkNothingElse(dir.path());
        for (const QString& name : DataFileKey::fileNames()) {
            const QString path = dir.filePath(name);
            QVERIFY2(DataFileKey::opensUnder(path, newPhrase, Iterations), qPrintable(name));
            QVERIFY2(!DataFileKey::opensUnder(path, OldPhrase, Iterations), qPrintable(name));
            const std::optional<QStringList> contents = contentsUnder(path, newPhrase);
            QVERIFY2(contents, qPrintable(name));
            QCOMPARE(*contents, contents_.at(name));
            QCOMPARE(modeOf(path), Modes.at(name));
        }
        // Every step of every file, in order: the kill test's table stops at each of them.
        QCOMPARE(steps.size(), 1 + 2 + 3 * 8);
        QCOMPARE(steps.first(), std::pair(Step::Recorded, QString()));
        QCOMPARE(steps.last(), std::pair(Step::Recorded, HistoryFile));

        UserFile users(dir.path(), newPhrase);
        QCOMPARE(users.LoadOperators(), 3);
        RecordStores stores(Iterations);
        QVERIFY(!stores.openTiming(dir.filePath(TimingFile), OldPhrase));
        QVERIFY2(stores.openTiming(dir.filePath(TimingFile), newPhrase),
                 qPrintable(stores.lastError()));
        QVERIFY(stores.openLedger(dir.filePath(LedgerFile), newPhrase));
        QVERIFY(stores.openHistory(dir.filePath(HistoryFile), newPhrase));
        QCOMPARE(stores.timing().load().machines.size(), 5);
        QCOMPARE(stores.ledger().count(), 2);
        const ChainCheck chain = stores.history().auditLog().checkChain();
        QVERIFY(chain.readable && chain.intact);
    }

    // A child killed right after each step of the move: the files it leaves each open under
    // one of the two pass phrases with every row, those before the step's file under the
    // new one and those after it under the old; a second run finishes the move.
    void killedAtEveryStep_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("moved"); // the files under the new pass phrase by then
        QTest::newRow("begun") << int(Step::Recorded) << QString() << 0;
        QTest::newRow("system.dat written") << int(Step::OperatorFileWritten) << OperatorFile << 1;
        QTest::newRow("system.dat recorded") << int(Step::Recorded) << OperatorFile << 1;
        int before = 1;
        for (const QString& file : {TimingFile, LedgerFile, HistoryFile}) {
            for (const Step step :
                 {Step::SourceOpened, Step::CopyWritten, Step::CopyRekeyed, Step::CopyChecked,
                  Step::CopySynced, Step::CopyInPlace, Step::FolderSynced, Step::Recorded}) {
                const bool inPlace = step == Step::CopyInPlace || step == Step::FolderSynced ||
                                     step == Step::Recorded;
                QTest::addRow("%s %s", qPrintable(file), qPrintable(stepName(step)))
                    << int(step) << file << before + (inPlace ? 1 : 0);
            }
            ++before;
        }
    }
    void killedAtEveryStep()
    {
        QFETCH(int, step);
        QFETCH(QString, file);
        QFETCH(int, moved);
        test::TestProgramDir dir;
        copyCafe(dir);
        const ChildEnd end = runChild(
            dir.path(), {u"step"_s, QString::number(step), file.isEmpty() ? u"-"_s : file});
        QVERIFY2(end.paused, end.output.constData());
        QVERIFY(PassPhraseMove::underWay(dir.path()));
        checkFiles(dir.path(), false, u"killed"_s);
        if (QTest::currentTestFailed())
            return;
        const QStringList names = DataFileKey::fileNames();
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(DataFileKey::opensUnder(dir.filePath(names[i]), NewKey, Iterations),
                     i < moved);

        PassPhraseMove move(dir.path(), OldPhrase, NewKey, Iterations);
        const PassPhraseMove::Result result = move.run();
        QVERIFY2(result.done(), qPrintable(result.detail));
        checkFiles(dir.path(), true, u"finished"_s);
        checkNothingElse(dir.path());
    }

    // A child killed before each change the move makes to the files in turn, SQLite's own
    // writes, syncs and deletions among them; the run that takes the move up again killed
    // once more, before a change drawn at random; a third run finishes. The seed is
    // printed; QUORVEL_CRASH_SEED replays a run.
    void killedBeforeAnyChange()
    {
        const test::CrashSeed seed;
        QVERIFY(seed.valid());
        QRandomGenerator random(seed.value());

        // How many changes a whole move makes.
        qint64 changes = 0;
        {
            test::TestProgramDir dir;
            copyCafe(dir);
            const ChildEnd end = runChild(dir.path(), {u"run"_s});
            QVERIFY2(!end.paused && end.output.contains("\ndone\n"), end.output.constData());
            for (const QByteArray& line : end.output.split('\n')) {
                if (line.startsWith("changes "))
                    changes = line.mid(8).toLongLong();
            }
            checkFiles(dir.path(), true, u"a whole run"_s);
            checkNothingElse(dir.path());
        }
        QVERIFY(changes > 30);

        int secondKills = 0;
        for (qint64 first = 1; first <= changes; ++first) {
            test::TestProgramDir dir;
            copyCafe(dir);
            const ChildEnd end = runChild(dir.path(), {u"change"_s, QString::number(first)});
            QVERIFY2(end.paused, end.output.constData());
            checkFiles(dir.path(), false, u"killed before change %1"_s.arg(first));
            if (QTest::currentTestFailed())
                return;

            const qint64 second = 1 + qint64(random.bounded(quint32(changes)));
            const ChildEnd again = runChild(dir.path(), {u"change"_s, QString::number(second)});
            if (again.paused) {
                ++secondKills;
                checkFiles(dir.path(), false,
                           u"killed before change %1, then %2"_s.arg(first).arg(second));
                if (QTest::currentTestFailed())
                    return;
            } else {
                // Taken up where the first left it, the move made fewer changes than that.
                QVERIFY2(again.output.contains("\ndone\n"), again.output.constData());
            }

            PassPhraseMove move(dir.path(), OldPhrase, NewKey, Iterations);
            const PassPhraseMove::Result result = move.run();
            QVERIFY2(result.done(), qPrintable(result.detail));
            checkFiles(dir.path(), true, u"killed before change %1, finished"_s.arg(first));
            checkNothingElse(dir.path());
            if (QTest::currentTestFailed())
                return;
        }
        qInfo("killed before each of %lld changes, %d times again", changes, secondKills);
        QVERIFY(secondKills > 0);
    }

    // A file that opens under neither pass phrase stops the move there: the files before it
    // are moved, it and those after it keep every byte, and the next run stops there again.
    void fileUnderNeitherStopsTheMove_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("the operator file of another café") << OperatorFile;
        QTest::newRow("a ledger of another café") << LedgerFile;
        QTest::newRow("a damaged history") << HistoryFile;
    }
    void fileUnderNeitherStopsTheMove()
    {
        QFETCH(QString, file);
        test::TestProgramDir dir;
        copyCafe(dir);
        const QString path = dir.filePath(file);
        if (file == OperatorFile) {
            QVERIFY(QFile::remove(path));
            UserFile others(dir.path(), OtherPhrase, test::quickKeyLimits());
            QVERIFY(others.WriteOperatorDigest(u"外人"_s, u"21232f297a57a5a743894a0e4a801fc3"_s));
        } else if (file == LedgerFile) {
            QVERIFY(QFile::remove(path));
            QVERIFY(QFile::remove(path + u"-journal"_s));
            RecordStores others(Iterations);
            QVERIFY(others.createLedger(path, OtherPhrase));
            QVERIFY(setMode(path, Modes.at(file)));
        } else {
            QFile damaged(path);
            QVERIFY(damaged.open(QIODevice::ReadWrite));
            QVERIFY(damaged.seek(100));
            QVERIFY(damaged.write(QByteArray(900, '\x5a')) == 900);
        }
        const std::map<QString, QByteArray> before = bytesIn(dir.path());

        const QStringList names = DataFileKey::fileNames();
        const int stop = int(names.indexOf(file));
        for (int run = 1; run <= 2; ++run) {
            PassPhraseMove move(dir.path(), OldPhrase, NewKey, Iterations);
            const PassPhraseMove::Result result = move.run();
            QCOMPARE(result.failure, Failure::OpensUnderNeither);
            QCOMPARE(result.fileName, file);
            QVERIFY2(result.reason.contains(u"“"_s + file + u"”"_s), qPrintable(result.reason));
            QVERIFY(PassPhraseMove::underWay(dir.path()));
            const std::map<QString, QByteArray> after = bytesIn(dir.path());
            for (int i = 0; i < names.size(); ++i) {
                if (i < stop) {
                    QVERIFY2(DataFileKey::opensUnder(dir.filePath(names[i]), NewKey, Iterations),
                             qPrintable(names[i]));
                    continue;
                }
                // Every byte, and its journal's (that of a file before it went with its move).
                for (const QString& name : QStringList{names[i], names[i] + u"-journal"_s}) {
                    if (before.count(name))
                        QVERIFY2(after.count(name) && after.at(name) == before.at(name),
                                 qPrintable(name + u" changed"_s));
                }
            }
        }
    }

    // A missing file is not made; the others are moved.
    void missingFilesAreSkipped_data()
    {
        QTest::addColumn<QStringList>("missing");
        QTest::newRow("no operator file") << QStringList{OperatorFile};
        QTest::newRow("no timing table") << QStringList{TimingFile};
        QTest::newRow("no ledger") << QStringList{LedgerFile};
        QTest::newRow("no history") << QStringList{HistoryFile};
        QTest::newRow("nothing") << DataFileKey::fileNames();
    }
    void missingFilesAreSkipped()
    {
        QFETCH(QStringList, missing);
        test::TestProgramDir dir;
        copyCafe(dir);
        for (const QString& name : missing) {
            QVERIFY(QFile::remove(dir.filePath(name)));
            QFile::remove(dir.filePath(name + u"-journal"_s));
        }
        PassPhraseMove move(dir.path(), OldPhrase, NewKey, Iterations);
        const PassPhraseMove::Result result = move.run();
        QVERIFY2(result.done(), qPrintable(result.detail));
        QVERIFY(!PassPhraseMove::underWay(dir.path()));
        QStringList left = DataFileKey::fileNames();
        left.removeIf([&](const QString& name) { return missing.contains(name); });
        left.sort();
        QCOMPARE(filesIn(dir.path()), left);
        for (const QString& name : std::as_const(left)) {
            const std::optional<QStringList> contents = contentsUnder(dir.filePath(name), NewKey);
            QVERIFY2(contents, qPrintable(name));
            QCOMPARE(*contents, contents_.at(name));
        }
    }

    // What a killed run left of its own goes before the move goes on; a user's file stays.
    void leftoversOfAKilledRunGo()
    {
        test::TestProgramDir dir;
        copyCafe(dir);
        const QStringList leftovers{
            u"bak.edb.rekeying"_s, u"bak.edb.rekeying-journal"_s, u"history.edb.rekeying-journal"_s,
            u"system.dat.quorvel-tmp.Ab3dE9"_s, u"rekey.state.quorvel-tmp.x7Yq2K"_s};
        for (const QString& name : leftovers)
            QVERIFY(dir.writeFile(name, "left by a killed run"));
        QVERIFY(dir.writeFile(u"system.dat.bak"_s, "the user's"));
        PassPhraseMove move(dir.path(), OldPhrase, NewKey, Iterations);
        const PassPhraseMove::Result result = move.run();
        QVERIFY2(result.done(), qPrintable(result.detail));
        QVERIFY(QFile::remove(dir.filePath(u"system.dat.bak"_s)));
        checkNothingElse(dir.path());
        checkFiles(dir.path(), true, u"finished"_s);
    }

    // A disk that fills up at any point of the move stops it where it fills: nothing is
    // lost, no half-made copy is left, and the move finishes once there is room again.
    void aFullDiskStopsTheMoveWithoutALoss()
    {
        if (!test::FullDisk::possible())
            QSKIP("this test may not mount a file system of its own");
        int stopped = 0;
        bool finished = false;
        for (qint64 pages = 0; pages < 64 && !finished; ++pages) {
            test::TestProgramDir dir;
            copyCafe(dir);
            test::FullDisk disk(dir.path());
            if (!disk.mounted())
                QSKIP(qPrintable(disk.whyNotMounted()));
            QVERIFY(disk.fill(pages * 4096));
            const PassPhraseMove::Result result =
                PassPhraseMove(dir.path(), OldPhrase, NewKey, Iterations).run();
            disk.empty();
            const QString when = u"%1 pages free"_s.arg(pages);
            if (result.done()) {
                finished = true;
            } else {
                ++stopped;
                QVERIFY2(result.failure == Failure::CannotWrite ||
                             result.failure == Failure::CannotRecord,
                         qPrintable(when + u": "_s + result.fileName + u": "_s + result.detail));
                QVERIFY(!result.reason.isEmpty());
                checkFiles(dir.path(), false, when);
                if (QTest::currentTestFailed())
                    return;
                for (const QString& name : filesIn(dir.path()))
                    QVERIFY2(!name.contains(u".rekeying"_s), qPrintable(when + u": "_s + name));
                const PassPhraseMove::Result again =
                    PassPhraseMove(dir.path(), OldPhrase, NewKey, Iterations).run();
                QVERIFY2(again.done(), qPrintable(when + u": "_s + again.detail));
            }
            checkFiles(dir.path(), true, when);
            checkNothingElse(dir.path());
        }
        qInfo("the move stopped on a full disk %d times before it had room", stopped);
        QVERIFY(finished);
        QVERIFY(stopped > 1);
    }
};

QTEST_GUILESS_MAIN(TestPassPhraseMove)
#include "tst_passphrasemove.moc"
