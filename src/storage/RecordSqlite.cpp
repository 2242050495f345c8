#include "RecordSqlite.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <cstdio>
#include <unistd.h>

namespace quorvel::records {
namespace {

bool validFieldType(int code)
{
    return code == static_cast<int>(FieldType::Single) ||
           code == static_cast<int>(FieldType::DateTime) ||
           code == static_cast<int>(FieldType::Text);
}

// The number the pragma gives, -1 when it gives none.
qint64 pragmaNumber(sqlite3* db, const QByteArray& sql)
{
    QString error;
    Statement query = Statement::prepare(db, sql, error);
    if (!query || sqlite3_step(query.get()) != SQLITE_ROW)
        return -1;
    return sqlite3_column_int64(query.get(), 0);
}

// Files up to this many pages get a full check at opening; it then costs a few
// milliseconds at most.
constexpr qint64 FullCheckPageLimit = 256;

} // namespace

QString errorOf(sqlite3* db)
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}

QByteArray quoted(const QString& identifier)
{
    QByteArray name = identifier.toUtf8();
    name.replace('"', "\"\"");
    return '"' + name + '"';
}

QByteArray savepointName(std::uint64_t serial)
{
    return "\"batch" + QByteArray::number(static_cast<qulonglong>(serial)) + '"';
}

bool execute(sqlite3* db, const QByteArray& sql, QString& error)
{
    if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    error = errorOf(db);
    return false;
}

Handle openHandle(const QString& path, int flags, QString& error)
{
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                                   flags | SQLITE_OPEN_NOMUTEX, nullptr);
    Handle handle(db);
    if (rc != SQLITE_OK) {
        error = errorOf(db);
        return nullptr;
    }
    return handle;
}

// A rollback journal with an fsync of the file, its journal and the directory at every
// commit: a crash keeps either the whole old or the whole new content of a batch.
bool applyPragmas(sqlite3* db, const QByteArray& schema, QString& error)
{
    return execute(db, "PRAGMA " + schema + ".journal_mode=DELETE", error) &&
           execute(db, "PRAGMA " + schema + ".synchronous=EXTRA", error);
}

bool setKeyIterations(sqlite3* db, const QByteArray& schema, int iterations, QString& error)
{
    return iterations <= 0 ||
           execute(db, "PRAGMA " + schema + ".kdf_iter = " + QByteArray::number(iterations), error);
}

// Field names become column names, and SQLite tells columns apart without regard to the
// case of Latin letters.
bool validSchema(const QList<FieldDefinition>& fields)
{
    if (fields.isEmpty())
        return false;
    QSet<QString> names;
    for (const FieldDefinition& field : fields) {
        const QString name = field.name.toLower();
        if (name.isEmpty() || names.contains(name) || !validFieldType(static_cast<int>(field.type)))
            return false;
        names.insert(name);
    }
    return true;
}

const char* columnType(FieldType type)
{
    return type == FieldType::Single ? "REAL" : "TEXT";
}

// Refuses a damaged file. A small file gets SQLite's quick check of every page. A large one
// would make each start wait longer as the ledger grows, so it gets a check of bounded cost:
// its length is a whole number of pages, and its first and last records read. SQLCipher
// authenticates each page as it reads it, so damage anywhere else is still refused when
// that page is read.
bool checkIntegrity(sqlite3* db, const QByteArray& schema, const QString& path, QString& error)
{
    const qint64 pages = pragmaNumber(db, "PRAGMA " + schema + ".page_count");
    const qint64 pageSize = pragmaNumber(db, "PRAGMA " + schema + ".page_size");
    if (pages < 0 || pageSize <= 0) {
        error = errorOf(db);
        return false;
    }
    if (pages > FullCheckPageLimit) {
        if (QFileInfo(path).size() % pageSize != 0) {
            error = QStringLiteral("the file is damaged");
            return false;
        }
        for (const char* order : {"", " DESC"}) {
            if (!execute(db,
                         "SELECT * FROM " + schema + ".records ORDER BY rowid" + order + " LIMIT 1",
                         error))
                return false;
        }
        return true;
    }
    Statement check = Statement::prepare(db, "PRAGMA " + schema + ".quick_check", error);
    if (!check)
        return false;
    if (sqlite3_step(check.get()) != SQLITE_ROW) {
        error = errorOf(db);
        return false;
    }
    const auto* result = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
    if (!result || qstrcmp(result, "ok") != 0) {
        error = QStringLiteral("the file is damaged");
        return false;
    }
    return true;
}

// Reads the schema and checks that the records table has exactly its columns, in order.
bool readSchema(sqlite3* db, const QByteArray& schema, QList<FieldDefinition>& fields,
                QString& error)
{
    Statement query = Statement::prepare(
        db, "SELECT name, type, max_length FROM " + schema + ".fields ORDER BY position", error);
    if (!query)
        return false;
    int rc;
    while ((rc = sqlite3_step(query.get())) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(query.get(), 0));
        const int type = sqlite3_column_int(query.get(), 1);
        if (!validFieldType(type)) {
            error = QStringLiteral("unknown field type %1").arg(type);
            return false;
        }
        fields.append({QString::fromUtf8(name), static_cast<FieldType>(type),
                       sqlite3_column_int(query.get(), 2)});
    }
    if (rc != SQLITE_DONE) {
        error = errorOf(db);
        return false;
    }
    if (!validSchema(fields)) {
        error = QStringLiteral("the fields table is not a record database schema");
        return false;
    }

    Statement records = Statement::prepare(db, "SELECT * FROM " + schema + ".records", error);
    if (!records)
        return false;
    const bool sameColumns = [&] {
        if (sqlite3_column_count(records.get()) != fields.size())
            return false;
        for (int i = 0; i < fields.size(); ++i) {
            if (QString::fromUtf8(sqlite3_column_name(records.get(), i)) != fields[i].name)
                return false;
        }
        return true;
    }();
    if (!sameColumns)
        error = QStringLiteral("the records table does not match the fields table");
    return sameColumns;
}

// Whether a change can reach the file: SQLite opens a file it may not write read-only
// without a word, and a folder that takes no new file refuses the journal only at the
// first commit. A change that is rolled back at once finds both out.
bool acceptsChanges(sqlite3* db, const QByteArray& schema)
{
    if (sqlite3_db_readonly(db, schema.mid(1, schema.size() - 2).constData()) != 0)
        return false;
    QString error;
    const bool outermost = sqlite3_get_autocommit(db) != 0;
    // The probe's journal is made and removed without a sync: the file itself never changes,
    // and a sync of the folder after the journal goes would make every opening wait for the
    // disk, seconds on a disk that a busy machine keeps writing.
    const qint64 synchronous =
        outermost ? pragmaNumber(db, "PRAGMA " + schema + ".synchronous") : -1;
    if (synchronous > 0)
        std::ignore = execute(db, "PRAGMA " + schema + ".synchronous=OFF", error);
    const auto restoreSync = qScopeGuard([&] {
        QString ignored;
        if (synchronous > 0)
            std::ignore =
                execute(db, "PRAGMA " + schema + ".synchronous=" + QByteArray::number(synchronous),
                        ignored);
    });
    const bool changed = execute(db, "SAVEPOINT probe", error) &&
                         execute(db,
                                 "UPDATE " + schema +
                                     ".fields SET position = position WHERE position = "
                                     "(SELECT min(position) FROM " +
                                     schema + ".fields)",
                                 error);
    QString ignored;
    // Undoing a change that never reached the file cannot fail in a way that matters here.
    // Released as the outermost savepoint, the probe would commit: the pages it touched
    // and the file's change counter would be written and synced at every start.
    if (outermost) {
        std::ignore = execute(db, "ROLLBACK", ignored);
    } else {
        std::ignore = execute(db, "ROLLBACK TO probe", ignored);
        std::ignore = execute(db, "RELEASE probe", ignored);
    }
    return changed;
}

bool syncFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && ::fsync(file.handle()) == 0;
}

bool renameFile(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

void removeWithJournal(const QString& path)
{
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
}

} // namespace quorvel::records
