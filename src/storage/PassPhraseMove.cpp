#include "PassPhraseMove.h"

#include "platform/AtomicFile.h"
#include "platform/EncipheredFile.h"
#include "platform/FileDescriptor.h"
#include "platform/ProgramFilePath.h"
#include "storage/DataFileKey.h"
#include "storage/PreparedDatabaseKeys.h"
#include "storage/RecordSqlite.h"
#include "storage/UserFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace quorvel {
namespace {

using Failure = PassPhraseMove::Failure;
using Result = PassPhraseMove::Result;

QString journalOf(const QString& path)
{
    return path + QStringLiteral("-journal");
}

constexpr QByteArrayView DoneMark = "done ";

Result failed(Failure failure, const QString& fileName, const QString& detail)
{
    static const std::map<Failure, const char16_t*> reasons{
        {Failure::OpensUnderNeither,
         u"数据文件“%1”用原来的数据口令和新的数据口令都打不开：它可能已损坏，或者是用别的口令"
         u"加密的。改用新口令的工作已停止，这个文件没有改动。"},
        {Failure::CannotRead, u"读不出数据文件“%1”：可能没有读取它的权限，或者磁盘出了错。"
                              u"改用新口令的工作已停止，这个文件没有改动。"},
        {Failure::CannotWrite,
         u"不能写出数据文件“%1”改用新口令后的文件：磁盘可能已满，或者数据文件夹不让写入。"
         u"改用新口令的工作已停止，数据没有丢失。"},
        {Failure::CheckFailed, u"数据文件“%1”改用新口令后的文件没有通过检查，已经删掉。"
                               u"改用新口令的工作已停止，原来的文件没有改动。"},
        {Failure::CannotRecord,
         u"不能在数据文件夹中记下改用新口令的进度（“%1”）：磁盘可能已满，或者数据文件夹不让"
         u"写入。改用新口令的工作已停止，数据没有丢失。"},
        {Failure::Refused, u"新的数据口令为空，或者与原来的口令相同，数据文件没有改动。"},
    };
    Result result;
    result.failure = failure;
    result.fileName = fileName;
    result.reason = QString::fromUtf16(reasons.at(failure));
    if (!fileName.isEmpty())
        result.reason = result.reason.arg(fileName);
    result.detail = detail;
    return result;
}

// Removes a database's copy: its journal first, so that no journal outlives its copy only
// to be rolled back into the next copy of the same name.
bool removeCopy(const QString& copy)
{
    const bool journalGone = !QFileInfo::exists(journalOf(copy)) || QFile::remove(journalOf(copy));
    return journalGone && (!QFileInfo::exists(copy) || QFile::remove(copy));
}

bool writeAll(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Copies the database's bytes into a new file beside it, which gets the database's owner
// and mode, so that it takes the database's place as it is; SQLite gives its journal the
// same. Not synced: that comes once it is rekeyed.
bool writeCopy(const QString& path, const QString& copy, QString& error)
{
    QFile source(path);
    struct stat original
    {};
    if (!source.open(QIODevice::ReadOnly) || ::fstat(source.handle(), &original) != 0) {
        error = source.errorString();
        return false;
    }
    FileDescriptor fd(::open(QFile::encodeName(copy).constData(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid()) {
        error = systemError();
        return false;
    }
    // The owner only where we may give it, as a replaced file keeps it; the mode after it,
    // because a new owner clears the set-user and set-group bits.
    if (::fchown(fd.get(), original.st_uid, original.st_gid) != 0)
        std::ignore = ::fchown(fd.get(), static_cast<uid_t>(-1), original.st_gid);
    if (::fchmod(fd.get(), original.st_mode & 07777) != 0) {
        error = systemError();
        return false;
    }
    constexpr qint64 Chunk = 1 << 20;
    QByteArray buffer(Chunk, Qt::Uninitialized);
    for (;;) {
        const qint64 got = source.read(buffer.data(), Chunk);
        if (got < 0) {
            error = source.errorString();
            return false;
        }
        if (got == 0)
            break;
        if (!writeAll(fd.get(), buffer.constData(), got)) {
            error = systemError();
            return false;
        }
    }
    if (!fd.close()) {
        error = systemError();
        return false;
    }
    return true;
}

bool keyed(sqlite3* db, const QByteArray& schema, const QByteArray& passPhrase, int keyIterations,
           QString& error)
{
    if (sqlite3_key(db, passPhrase.constData(), static_cast<int>(passPhrase.size())) != SQLITE_OK) {
        error = records::errorOf(db);
        return false;
    }
    return records::setKeyIterations(db, schema, keyIterations, error);
}

// What the check compares between a database and its copy: every table with its number of
// rows, and the number the file keeps for its schema's version.
struct Contents
{
    std::map<QByteArray, qint64> rows;
    qint64 userVersion = 0;

    friend bool operator==(const Contents&, const Contents&) = default;
};

std::optional<Contents> contentsOf(sqlite3* db, const QByteArray& schema, QString& error)
{
    Contents contents;
    {
        records::Statement tables = records::Statement::prepare(
            db, "SELECT name FROM " + schema + ".sqlite_master WHERE type = 'table'", error);
        if (!tables)
            return std::nullopt;
        int rc;
        while ((rc = sqlite3_step(tables.get())) == SQLITE_ROW)
            contents.rows[tables.utf8(0).toByteArray()] = 0;
        if (rc != SQLITE_DONE) {
            error = records::errorOf(db);
            return std::nullopt;
        }
    }
    for (auto& [table, rows] : contents.rows) {
        records::Statement count = records::Statement::prepare(
            db, "SELECT count(*) FROM " + schema + '.' + records::quoted(QString::fromUtf8(table)),
            error);
        if (!count || sqlite3_step(count.get()) != SQLITE_ROW) {
            error = records::errorOf(db);
            return std::nullopt;
        }
        rows = sqlite3_column_int64(count.get(), 0);
    }
    records::Statement version =
        records::Statement::prepare(db, "PRAGMA " + schema + ".user_version", error);
    if (!version || sqlite3_step(version.get()) != SQLITE_ROW) {
        error = records::errorOf(db);
        return std::nullopt;
    }
    contents.userVersion = sqlite3_column_int64(version.get(), 0);
    return contents;
}

// Reads the copy back under the new key: every page deciphers and authenticates, the
// b-trees are sound, and it holds what the database holds.
bool copyHolds(const QString& copy, const QByteArray& passPhrase, int keyIterations,
               const Contents& expected, QString& error)
{
    // A journal beside it is a rewrite that did not end: read-only, the copy does not open.
    const records::Handle handle = records::openHandle(copy, SQLITE_OPEN_READONLY, error);
    if (!handle)
        return false;
    sqlite3* db = handle.get();
    if (!keyed(db, "main", passPhrase, keyIterations, error))
        return false;
    records::Statement check = records::Statement::prepare(db, "PRAGMA integrity_check", error);
    if (!check)
        return false;
    if (sqlite3_step(check.get()) != SQLITE_ROW || check.utf8(0) != "ok") {
        error = QStringLiteral("the integrity check failed: %1").arg(records::errorOf(db));
        return false;
    }
    const std::optional<Contents> contents = contentsOf(db, "main", error);
    if (!contents)
        return false;
    if (*contents != expected) {
        error = QStringLiteral("the copy holds other rows than the file");
        return false;
    }
    return true;
}

} // namespace

PassPhraseMove::PassPhraseMove(QString dataDir, const QByteArray& oldPassPhrase,
                               const QByteArray& newPassPhrase, int keyIterations)
    : dataDir_(std::move(dataDir)), oldPassPhrase_(oldPassPhrase), newPassPhrase_(newPassPhrase),
      keyIterations_(keyIterations)
{
    // Copies of their own, which the destructor may wipe without touching the caller's.
    oldPassPhrase_.detach();
    newPassPhrase_.detach();
}

PassPhraseMove::~PassPhraseMove()
{
    PreparedDatabaseKeys::wipe(oldPassPhrase_);
    PreparedDatabaseKeys::wipe(newPassPhrase_);
}

bool PassPhraseMove::underWay(const QString& dataDir)
{
    return QFileInfo::exists(ProgramFilePath(dataDir, stateFileName()));
}

QString PassPhraseMove::pathOf(const QString& fileName) const
{
    return ProgramFilePath(dataDir_, fileName);
}

void PassPhraseMove::reached(Step step, const QString& fileName) const
{
    if (hook_)
        hook_(step, fileName);
}

void PassPhraseMove::removeLeftovers() const
{
    // One that cannot be removed now is found again when its database is moved.
    for (const QString& name : DataFileKey::fileNames())
        std::ignore = removeCopy(PassPhraseMove::copyName(pathOf(name)));
    // The temporary files of an atomic write of the operator file or of the state file.
    const QStringList written{UserFile::fileName(), stateFileName()};
    const QStringList names = QDir(dataDir_).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const bool ours = std::any_of(written.cbegin(), written.cend(), [&](const QString& file) {
            return name.startsWith(file + u'.');
        });
        if (ours && isAtomicTemporaryName(name))
            QFile::remove(pathOf(name));
    }
}

QSet<QString> PassPhraseMove::doneFiles() const
{
    // An unreadable state file marks nothing done: each file is then taken from whichever
    // pass phrase it opens under, which is only slower.
    QSet<QString> done;
    QFile state(pathOf(stateFileName()));
    if (!state.open(QIODevice::ReadOnly))
        return done;
    const QStringList names = DataFileKey::fileNames();
    for (const QByteArray& line : state.readAll().split('\n')) {
        if (!line.startsWith(DoneMark))
            continue;
        const QString name = QString::fromUtf8(line.sliced(DoneMark.size()).trimmed());
        if (names.contains(name))
            done.insert(name);
    }
    return done;
}

bool PassPhraseMove::record(const QSet<QString>& done) const
{
    QByteArray text = QStringLiteral("# 数据文件正在改用新的数据口令，本程序下次启动时会继续完成。"
                                     "请不要删除或修改这个文件。\n")
                          .toUtf8();
    // In the order of the move, so that the file reads as its progress.
    for (const QString& name : DataFileKey::fileNames()) {
        if (done.contains(name))
            text += DoneMark.toByteArray() + name.toUtf8() + '\n';
    }
    return writeFileAtomically(pathOf(stateFileName()), text);
}

PassPhraseMove::Result PassPhraseMove::run()
{
    if (newPassPhrase_.isEmpty() || newPassPhrase_ == oldPassPhrase_)
        return failed(Failure::Refused, {}, QStringLiteral("no new pass phrase"));
    removeLeftovers();
    QSet<QString> done = doneFiles();
    // Before the first file changes: a start after a crash must know that the files may be
    // under either pass phrase.
    if (!record(done))
        return failed(Failure::CannotRecord, stateFileName(),
                      QStringLiteral("the state file cannot be written"));
    reached(Step::Recorded, {});

    for (const QString& name : DataFileKey::fileNames()) {
        if (done.contains(name) || !QFileInfo::exists(pathOf(name)))
            continue;
        const Result moved =
            name == UserFile::fileName() ? moveOperatorFile(name) : moveDatabase(name);
        if (!moved.done())
            return moved;
        done.insert(name);
        if (!record(done))
            return failed(Failure::CannotRecord, stateFileName(),
                          QStringLiteral("the state file cannot be written"));
        reached(Step::Recorded, name);
    }

    if (!QFile::remove(pathOf(stateFileName())) || !syncDirectoryOf(pathOf(stateFileName())))
        return failed(Failure::CannotRecord, stateFileName(),
                      QStringLiteral("the state file cannot be removed"));
    return {};
}

PassPhraseMove::Result PassPhraseMove::alreadyMovedOrStuck(const QString& fileName,
                                                           const QString& detail) const
{
    const QString path = pathOf(fileName);
    // Moved by a run that died before it could record so.
    if (DataFileKey::opensUnder(path, newPassPhrase_, keyIterations_))
        return {};
    if (!QFileInfo(path).isReadable())
        return failed(Failure::CannotRead, fileName, detail);
    return failed(Failure::OpensUnderNeither, fileName, detail);
}

PassPhraseMove::Result PassPhraseMove::moveOperatorFile(const QString& fileName)
{
    const QString path = pathOf(fileName);
    // Tried under the old pass phrase first: that is where the files of a move not yet
    // begun are, and reading it there is also what the move needs.
    EncipheredFile oldFile(oldPassPhrase_);
    EncipheredFile::ReadResult read = oldFile.read(path);
    if (read.status == EncipheredFile::Status::Missing)
        return {};
    if (read.status != EncipheredFile::Status::Ok)
        return alreadyMovedOrStuck(fileName, QStringLiteral("not under the old pass phrase"));
    // The key derivation's limits stay the file's own; the salt is new with the key.
    EncipheredFile newFile(newPassPhrase_,
                           KeyDerivationLimits{read.header->opsLimit, read.header->memoryLimitKiB});
    if (!newFile.write(path, read.plainBytes, std::nullopt))
        return failed(Failure::CannotWrite, fileName,
                      QStringLiteral("the operator file cannot be written"));
    reached(Step::OperatorFileWritten, fileName);
    return {};
}

PassPhraseMove::Result PassPhraseMove::moveDatabase(const QString& fileName)
{
    const QString path = pathOf(fileName);
    const QString copy = copyName(path);
    QString error;
    if (!removeCopy(copy))
        return failed(Failure::CannotWrite, fileName, QStringLiteral("an old copy stays"));

    std::optional<Contents> contents;
    {
        // Opened for writing, as the program opens it: its first read rolls back a journal
        // that a crash left beside it, so that the copy holds only what was committed and
        // no journal under the old key outlives the file.
        records::Handle source = records::openHandle(path, SQLITE_OPEN_READWRITE, error);
        if (!source)
            return failed(Failure::CannotRead, fileName, error);
        sqlite3* db = source.get();
        if (!keyed(db, "main", oldPassPhrase_, keyIterations_, error))
            return failed(Failure::CannotRead, fileName, error);
        // One read transaction from the first read to the end of the copying: the bytes
        // copied are those read. SQLite's own synchronous mode syncs the file before it
        // deletes the journal it rolled back; the folder is synced with the rename below.
        if (!records::execute(db, "BEGIN", error) ||
            !records::execute(db, "SELECT count(*) FROM sqlite_master", error)) {
            const int code = sqlite3_extended_errcode(db);
            source.reset();
            if (code == SQLITE_NOTADB)
                return alreadyMovedOrStuck(fileName, error);
            return failed(Failure::CannotRead, fileName, error);
        }
        reached(Step::SourceOpened, fileName);
        contents = contentsOf(db, "main", error);
        if (!contents)
            return failed(Failure::CannotRead, fileName, error);
        if (!writeCopy(path, copy, error)) {
            source.reset();
            std::ignore = removeCopy(copy);
            return failed(Failure::CannotWrite, fileName, error);
        }
    }
    reached(Step::CopyWritten, fileName);

    // The copy is rekeyed, not exported into a new file: an export renumbers the rowids of
    // a table without an INTEGER PRIMARY KEY wherever they have gaps, and a ledger record's
    // identity for a chain's head office is made from its rowid. Rekeyed, every page is the
    // same but for its key.
    {
        records::Handle handle = records::openHandle(copy, SQLITE_OPEN_READWRITE, error);
        auto dropCopy = qScopeGuard([&] {
            handle.reset();
            std::ignore = removeCopy(copy);
        });
        if (!handle)
            return failed(Failure::CannotWrite, fileName, error);
        sqlite3* db = handle.get();
        if (!keyed(db, "main", oldPassPhrase_, keyIterations_, error) ||
            !records::execute(db, "SELECT count(*) FROM sqlite_master", error))
            return failed(Failure::CannotWrite, fileName, error);
        if (sqlite3_rekey(db, newPassPhrase_.constData(),
                          static_cast<int>(newPassPhrase_.size())) != SQLITE_OK)
            return failed(Failure::CannotWrite, fileName, records::errorOf(db));
        dropCopy.dismiss();
    }
    reached(Step::CopyRekeyed, fileName);

    if (!copyHolds(copy, newPassPhrase_, keyIterations_, *contents, error)) {
        // SQLCipher's rekey does not report a write that failed: a copy still under the
        // old key is one it could not rewrite, on a full disk or a failing one.
        const bool notRekeyed = DataFileKey::opensUnder(copy, oldPassPhrase_, keyIterations_);
        std::ignore = removeCopy(copy);
        return failed(notRekeyed ? Failure::CannotWrite : Failure::CheckFailed, fileName, error);
    }
    reached(Step::CopyChecked, fileName);
    if (!records::syncFile(copy)) {
        std::ignore = removeCopy(copy);
        return failed(Failure::CannotWrite, fileName, QStringLiteral("cannot sync the copy"));
    }
    reached(Step::CopySynced, fileName);
    // A journal beside the file now would be rolled back into the copy at its next opening,
    // with pages under the old key: the file was rolled back above, so only a writer that
    // should not be there can have made one.
    if (QFileInfo::exists(journalOf(path))) {
        std::ignore = removeCopy(copy);
        return failed(Failure::CannotWrite, fileName,
                      QStringLiteral("a journal appeared beside the file"));
    }
    if (!records::renameFile(copy, path)) {
        std::ignore = removeCopy(copy);
        return failed(Failure::CannotWrite, fileName,
                      QStringLiteral("cannot rename the copy into place"));
    }
    reached(Step::CopyInPlace, fileName);
    // The file is under the new key from here on; should the rename be lost with a power
    // cut, the next run finds it under the old one and moves it again.
    if (!syncDirectoryOf(path))
        return failed(Failure::CannotWrite, fileName, QStringLiteral("cannot sync the folder"));
    reached(Step::FolderSynced, fileName);
    return {};
}

} // namespace quorvel
