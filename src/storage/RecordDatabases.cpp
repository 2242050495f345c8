#include "RecordDatabases.h"

#include "platform/AtomicFile.h"
#include "platform/Numbers.h"
#include "storage/PreparedDatabaseKeys.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sqlite3.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace quorvel {
namespace {

struct HandleDeleter
{
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementDeleter
{
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Handle = std::unique_ptr<sqlite3, HandleDeleter>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// Resets a statement when a read or write is done with it, so that no statement keeps
// the file locked between calls.
class StatementUse
{
public:
    explicit StatementUse(sqlite3_stmt* statement) : statement_(statement) {}
    ~StatementUse()
    {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;

private:
    sqlite3_stmt* statement_;
};

// How a date-time is stored: local time to the second.
constexpr QStringView DateTimeFormat = u"yyyy-MM-dd HH:mm:ss";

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

Statement prepare(sqlite3* db, const QByteArray& sql, QString& error)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), static_cast<int>(sql.size()), &statement,
                           nullptr) != SQLITE_OK) {
        error = errorOf(db);
        sqlite3_finalize(statement);
        return nullptr;
    }
    return Statement(statement);
}

bool bindText(sqlite3_stmt* statement, int index, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return sqlite3_bind_text(statement, index, bytes.constData(), static_cast<int>(bytes.size()),
                             SQLITE_TRANSIENT) == SQLITE_OK;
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

bool validFieldType(int code)
{
    return code == static_cast<int>(FieldType::Single) ||
           code == static_cast<int>(FieldType::DateTime) ||
           code == static_cast<int>(FieldType::Text);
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

// The number the pragma gives, -1 when it gives none.
qint64 pragmaNumber(sqlite3* db, const QByteArray& sql)
{
    QString error;
    Statement query = prepare(db, sql, error);
    if (!query || sqlite3_step(query.get()) != SQLITE_ROW)
        return -1;
    return sqlite3_column_int64(query.get(), 0);
}

// Files up to this many pages get a full check at opening; it then costs a few
// milliseconds at most.
constexpr qint64 FullCheckPageLimit = 256;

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
    Statement check = prepare(db, "PRAGMA " + schema + ".quick_check", error);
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
    Statement query = prepare(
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

    Statement records = prepare(db, "SELECT * FROM " + schema + ".records", error);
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
    const bool changed = execute(db, "SAVEPOINT probe", error) &&
                         execute(db,
                                 "UPDATE " + schema +
                                     ".fields SET position = position WHERE position = "
                                     "(SELECT min(position) FROM " +
                                     schema + ".fields)",
                                 error);
    QString ignored;
    // Undoing a change that never reached the file cannot fail in a way that matters here.
    std::ignore = execute(db, "ROLLBACK TO probe", ignored);
    std::ignore = execute(db, "RELEASE probe", ignored);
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

bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

QString toStoredText(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
        return Numbers::toText(value.toDouble());
    case QMetaType::Float:
        return Numbers::toTextSingle(value.toFloat());
    case QMetaType::QDateTime:
        return value.toDateTime().toLocalTime().toString(DateTimeFormat);
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        return QString::number(value.toULongLong());
    default:
        return isNumber(value) ? QString::number(value.toLongLong()) : value.toString();
    }
}

// The value a single-precision field holds: rounded to float, within float's range.
double toSingle(const QVariant& value)
{
    double number = 0;
    if (value.typeId() == QMetaType::QString) {
        number = Numbers::toNumber(value.toString());
    } else {
        bool ok = false;
        number = value.toDouble(&ok);
        if (!ok || std::isnan(number))
            number = 0;
    }
    constexpr double largest = std::numeric_limits<float>::max();
    return static_cast<double>(static_cast<float>(std::clamp(number, -largest, largest)));
}

QDateTime toDateTime(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return value.toDateTime();
    case QMetaType::QDate:
        return value.toDate().startOfDay();
    default: {
        const QString text = value.toString().trimmed();
        const QDateTime parsed = QDateTime::fromString(text, DateTimeFormat);
        return parsed.isValid() ? parsed : QDateTime::fromString(text, Qt::ISODate);
    }
    }
}

// A value in the form it is stored in, bound without a copy: the bytes stay owned here.
struct StoredValue
{
    enum class Kind { Null, Real, Text } kind = Kind::Null;
    double real = 0;
    QByteArray text;

    [[nodiscard]] bool bind(sqlite3_stmt* statement, int index) const
    {
        switch (kind) {
        case Kind::Real:
            return sqlite3_bind_double(statement, index, real) == SQLITE_OK;
        case Kind::Text:
            return sqlite3_bind_text(statement, index, text.constData(),
                                     static_cast<int>(text.size()), SQLITE_STATIC) == SQLITE_OK;
        case Kind::Null:
            break;
        }
        return sqlite3_bind_null(statement, index) == SQLITE_OK;
    }
};

StoredValue storedValue(FieldType type, const QVariant& value)
{
    if (!value.isValid())
        return {};
    switch (type) {
    case FieldType::Single:
        return {StoredValue::Kind::Real, toSingle(value), {}};
    case FieldType::DateTime: {
        const QDateTime dateTime = toDateTime(value);
        if (!dateTime.isValid())
            return {};
        return {StoredValue::Kind::Text, 0,
                dateTime.toLocalTime().toString(DateTimeFormat).toUtf8()};
    }
    case FieldType::Text:
        break;
    }
    return {StoredValue::Kind::Text, 0, toStoredText(value).toUtf8()};
}

QVariant emptyValue(FieldType type)
{
    switch (type) {
    case FieldType::Single:
        return 0.0;
    case FieldType::DateTime:
        return QDateTime();
    case FieldType::Text:
        break;
    }
    return QString();
}

} // namespace

// One SQLite connection: the file it opened and the files attached to it. Batches are
// savepoints of the connection, so one batch reaches all its files; SQLite commits a
// transaction that changed several of them through a super-journal, whole or not at all.
class RecordDatabases::Host
{
public:
    explicit Host(Handle handle) : handle_(std::move(handle)) {}

    [[nodiscard]] sqlite3* db() const { return handle_.get(); }
    [[nodiscard]] bool inBatch() const { return !savepoints_.empty(); }

    void join(const std::shared_ptr<Connection>& member) { members_.push_back(member); }

    [[nodiscard]] std::uint64_t beginSavepoint(QString& error)
    {
        const std::uint64_t serial = ++savepointSerial_;
        if (!execute(db(), "SAVEPOINT " + savepointName(serial), error))
            return 0;
        savepoints_.push_back(serial);
        return serial;
    }

    [[nodiscard]] bool releaseSavepoint(std::uint64_t serial)
    {
        const auto found = std::find(savepoints_.begin(), savepoints_.end(), serial);
        if (found == savepoints_.end())
            return false;
        QString error;
        if (!execute(db(), "RELEASE " + savepointName(serial), error)) {
            rollbackSavepoint(serial);
            return false;
        }
        savepoints_.erase(found, savepoints_.end());
        return true;
    }

    void rollbackSavepoint(std::uint64_t serial);

private:
    // Declared first so that it closes after everything that uses it.
    Handle handle_;
    std::vector<std::weak_ptr<Connection>> members_;
    std::vector<std::uint64_t> savepoints_;
    std::uint64_t savepointSerial_ = 0;
};

// One open database file with its schema, its cached statements and its cursor, inside a
// connection of its own or attached to another database's.
class RecordDatabases::Connection
{
public:
    Connection(std::shared_ptr<Host> host, QByteArray schema, QString path, QString alias,
               bool enciphered, bool writable, QList<FieldDefinition> fields)
        : host_(std::move(host)), schema_(std::move(schema)), path_(std::move(path)),
          alias_(std::move(alias)), enciphered_(enciphered), writable_(writable),
          fields_(std::move(fields)), selects_(fields_.size()), updates_(fields_.size())
    {
        for (qsizetype i = 0; i < fields_.size(); ++i)
            fieldIndex_.insert(fields_[i].name, i);
    }

    static std::shared_ptr<Connection> open(const QString& path, const QString& alias,
                                            const QByteArray& passPhrase, QString& error)
    {
        if (!QFileInfo(path).isFile()) {
            error = QStringLiteral("the file does not exist");
            return nullptr;
        }
        Handle handle = openHandle(path, SQLITE_OPEN_READWRITE, error);
        if (!handle)
            return nullptr;
        sqlite3* db = handle.get();
        if (!passPhrase.isEmpty() &&
            sqlite3_key(db, passPhrase.constData(), static_cast<int>(passPhrase.size())) !=
                SQLITE_OK) {
            error = errorOf(db);
            return nullptr;
        }
        return make(std::make_shared<Host>(std::move(handle)), "\"main\"", path, alias,
                    !passPhrase.isEmpty(), error);
    }

    // Attaches the file to the host's connection under the alias.
    static std::shared_ptr<Connection> attach(const std::shared_ptr<Host>& host,
                                              const QString& path, const QString& alias,
                                              const QByteArray& passPhrase, QString& error)
    {
        // ATTACH creates a missing file, and a schema name may not be SQLite's own.
        const QString lower = alias.toLower();
        if (lower == u"main" || lower == u"temp") {
            error = QStringLiteral("%1 cannot name an attached database").arg(alias);
            return nullptr;
        }
        if (!QFileInfo(path).isFile()) {
            error = QStringLiteral("the file does not exist");
            return nullptr;
        }
        if (host->inBatch()) {
            error = QStringLiteral("a batch is open");
            return nullptr;
        }
        sqlite3* db = host->db();
        const QByteArray schema = quoted(alias);
        Statement statement = prepare(db, "ATTACH DATABASE ? AS " + schema + " KEY ?", error);
        if (!statement)
            return nullptr;
        {
            const StatementUse use(statement.get());
            const QByteArray file = QFile::encodeName(path);
            // An empty key attaches a plain file; none at all would take the host's key.
            if (sqlite3_bind_text(statement.get(), 1, file.constData(),
                                  static_cast<int>(file.size()), SQLITE_TRANSIENT) != SQLITE_OK ||
                sqlite3_bind_blob(statement.get(), 2, passPhrase.constData(),
                                  static_cast<int>(passPhrase.size()),
                                  SQLITE_TRANSIENT) != SQLITE_OK ||
                sqlite3_step(statement.get()) != SQLITE_DONE) {
                error = errorOf(db);
                return nullptr;
            }
        }
        statement.reset();
        auto connection = make(host, schema, path, alias, !passPhrase.isEmpty(), error);
        if (!connection) {
            QString ignored;
            // The file did not open; what is left attached of it is dropped with it.
            std::ignore = execute(db, "DETACH DATABASE " + schema, ignored);
        }
        return connection;
    }

    // Finishes the opening on the host: the first read shows whether the pass phrase fits
    // (it also rolls back a batch that a crash interrupted), then the schema is checked.
    static std::shared_ptr<Connection> make(const std::shared_ptr<Host>& host,
                                            const QByteArray& schema, const QString& path,
                                            const QString& alias, bool enciphered, QString& error)
    {
        sqlite3* db = host->db();
        QList<FieldDefinition> fields;
        if (!execute(db, "SELECT count(*) FROM " + schema + ".sqlite_master", error) ||
            !applyPragmas(db, schema, error) || !checkIntegrity(db, schema, path, error) ||
            !readSchema(db, schema, fields, error))
            return nullptr;
        auto connection = std::make_shared<Connection>(
            host, schema, path, alias, enciphered, acceptsChanges(db, schema), std::move(fields));
        if (!connection->goFirst(error))
            return nullptr;
        host->join(connection);
        return connection;
    }

    // Finalises the statements and, for an attached file, detaches it from its host.
    void close()
    {
        selects_.clear();
        updates_.clear();
        insert_.reset();
        if (attached()) {
            QString ignored;
            // Outside a batch a detach does not fail; were it to, the stale schema would
            // only keep its name from being attached again, which the next open reports.
            std::ignore = execute(db(), "DETACH DATABASE " + schema_, ignored);
        }
    }

    [[nodiscard]] sqlite3* db() const { return host_->db(); }
    [[nodiscard]] const std::shared_ptr<Host>& host() const { return host_; }
    [[nodiscard]] bool attached() const { return schema_ != "\"main\""; }
    [[nodiscard]] const QString& path() const { return path_; }
    [[nodiscard]] const QString& alias() const { return alias_; }
    [[nodiscard]] bool enciphered() const { return enciphered_; }
    [[nodiscard]] bool writable() const { return writable_; }
    [[nodiscard]] bool inBatch() const { return host_->inBatch(); }
    // Counted when first asked and kept in step with appends and clears, so that opening
    // never walks the whole table.
    [[nodiscard]] int recordCount()
    {
        if (!count_) {
            QString error;
            Statement query = prepare(db(), "SELECT count(*) FROM " + schema_ + ".records", error);
            if (!query || sqlite3_step(query.get()) != SQLITE_ROW)
                return 0;
            count_ = sqlite3_column_int(query.get(), 0);
        }
        return *count_;
    }

    [[nodiscard]] bool goFirst(QString& error)
    {
        return moveTo("SELECT rowid FROM " + schema_ + ".records ORDER BY rowid LIMIT 1", {}, 0,
                      error);
    }

    // Moves by count records: forward at most to just past the last one, back at most to
    // the first. Each move is one query on the rowid, whatever the size of the table.
    void skip(int count)
    {
        QString error;
        if (count > 0 && current_) {
            std::ignore =
                moveTo("SELECT rowid FROM " + schema_ +
                           ".records WHERE rowid > ?1 ORDER BY rowid LIMIT 1 OFFSET ?2",
                       current_, count - 1, error); // a failed query leaves it past the end
        } else if (count < 0) {
            const bool moved =
                current_ ? moveTo("SELECT rowid FROM " + schema_ +
                                      ".records WHERE rowid < ?1 ORDER BY rowid DESC LIMIT 1 "
                                      "OFFSET ?2",
                                  current_, -(count + 1), error)
                         : moveTo("SELECT rowid FROM " + schema_ +
                                      ".records ORDER BY rowid DESC LIMIT 1 OFFSET ?2",
                                  {}, -(count + 1), error);
            // Moving back beyond the first record stops on it.
            if (moved && !current_)
                std::ignore = goFirst(error); // an unreadable table leaves it past the end
        }
    }

    // The cursor as the number of records before it, and back: a rewrite of the file
    // renumbers the rowids but keeps the order.
    [[nodiscard]] qint64 ordinal()
    {
        if (!current_)
            return recordCount();
        QString error;
        Statement query =
            prepare(db(), "SELECT count(*) FROM " + schema_ + ".records WHERE rowid < ?1", error);
        if (!query || sqlite3_bind_int64(query.get(), 1, *current_) != SQLITE_OK ||
            sqlite3_step(query.get()) != SQLITE_ROW)
            return 0;
        return sqlite3_column_int64(query.get(), 0);
    }
    void goToOrdinal(qint64 ordinal)
    {
        QString error;
        std::ignore =
            moveTo("SELECT rowid FROM " + schema_ + ".records ORDER BY rowid LIMIT 1 OFFSET ?2", {},
                   ordinal, error); // a failed query leaves it past the end
    }

    [[nodiscard]] QVariant read(const QString& name)
    {
        const auto index = fieldIndex_.constFind(name);
        if (index == fieldIndex_.cend())
            return {};
        const FieldType type = fields_[*index].type;
        if (!current_)
            return emptyValue(type);
        sqlite3_stmt* select =
            cached(selects_, *index, "SELECT ", " FROM " + schema_ + ".records WHERE rowid=?");
        if (!select)
            return emptyValue(type);
        const StatementUse use(select);
        sqlite3_bind_int64(select, 1, *current_);
        if (sqlite3_step(select) != SQLITE_ROW || sqlite3_column_type(select, 0) == SQLITE_NULL)
            return emptyValue(type);
        switch (type) {
        case FieldType::Single:
            return static_cast<double>(static_cast<float>(sqlite3_column_double(select, 0)));
        case FieldType::DateTime:
            return QDateTime::fromString(columnText(select), DateTimeFormat);
        case FieldType::Text:
            break;
        }
        return columnText(select);
    }

    [[nodiscard]] bool write(const QString& name, const QVariant& value, QString& error)
    {
        const auto index = fieldIndex_.constFind(name);
        if (index == fieldIndex_.cend()) {
            error = QStringLiteral("no field %1").arg(name);
            return false;
        }
        if (!current_) {
            error = QStringLiteral("no current record");
            return false;
        }
        sqlite3_stmt* update =
            cached(updates_, *index, "UPDATE " + schema_ + ".records SET ", "=? WHERE rowid=?");
        if (!update) {
            error = errorOf(db());
            return false;
        }
        // Declared before the statement's use, so that the bound bytes outlive it.
        const StoredValue stored = storedValue(fields_[*index].type, value);
        const StatementUse use(update);
        if (!stored.bind(update, 1) || sqlite3_bind_int64(update, 2, *current_) != SQLITE_OK ||
            sqlite3_step(update) != SQLITE_DONE) {
            error = errorOf(db());
            return false;
        }
        // The record went with a rolled-back batch.
        if (sqlite3_changes(db()) == 0) {
            error = QStringLiteral("no current record");
            return false;
        }
        return true;
    }

    [[nodiscard]] bool appendBlank(QString& error)
    {
        if (!insert_ &&
            !(insert_ = prepare(db(), "INSERT INTO " + schema_ + ".records DEFAULT VALUES", error)))
            return false;
        const StatementUse use(insert_.get());
        if (sqlite3_step(insert_.get()) != SQLITE_DONE) {
            error = errorOf(db());
            return false;
        }
        current_ = sqlite3_last_insert_rowid(db());
        if (count_)
            ++*count_;
        return true;
    }

    [[nodiscard]] bool clear(QString& error)
    {
        if (!execute(db(), "DELETE FROM " + schema_ + ".records", error))
            return false;
        current_.reset();
        count_ = 0;
        return true;
    }

    // After a rollback: the count is asked again, and a cursor on a record that went with
    // the rollback stands past the last one.
    void afterRollback()
    {
        count_.reset();
        if (!current_)
            return;
        QString error;
        Statement query =
            prepare(db(), "SELECT 1 FROM " + schema_ + ".records WHERE rowid = ?1", error);
        if (!query || sqlite3_bind_int64(query.get(), 1, *current_) != SQLITE_OK ||
            sqlite3_step(query.get()) != SQLITE_ROW)
            current_.reset();
    }

private:
    // Runs a query giving one rowid (?1 the current one, ?2 an offset) and moves there;
    // past the end when it gives none.
    [[nodiscard]] bool moveTo(const QByteArray& sql, std::optional<sqlite3_int64> from,
                              qint64 offset, QString& error)
    {
        Statement query = prepare(db(), sql, error);
        if (!query) {
            current_.reset();
            return false;
        }
        if (from)
            sqlite3_bind_int64(query.get(), 1, *from);
        const int offsetIndex = sqlite3_bind_parameter_index(query.get(), "?2");
        if (offsetIndex > 0)
            sqlite3_bind_int64(query.get(), offsetIndex, offset);
        const int rc = sqlite3_step(query.get());
        if (rc == SQLITE_ROW) {
            current_ = sqlite3_column_int64(query.get(), 0);
            return true;
        }
        current_.reset();
        if (rc != SQLITE_DONE) {
            error = errorOf(db());
            return false;
        }
        return true;
    }

    static QString columnText(sqlite3_stmt* statement)
    {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        return QString::fromUtf8(text, sqlite3_column_bytes(statement, 0));
    }

    // The cache holds one statement per field, made on its first use.
    sqlite3_stmt* cached(std::vector<Statement>& cache, qsizetype index, const QByteArray& before,
                         const QByteArray& after)
    {
        Statement& statement = cache[static_cast<std::size_t>(index)];
        if (!statement) {
            QString error;
            statement = prepare(db(), before + quoted(fields_[index].name) + after, error);
        }
        return statement.get();
    }

    // Declared first so that the connection closes after every statement below is finalised.
    std::shared_ptr<Host> host_;
    QByteArray schema_; // quoted: "main", or the alias of an attached file
    QString path_;
    QString alias_;
    bool enciphered_;
    bool writable_;
    QList<FieldDefinition> fields_;
    QHash<QString, qsizetype> fieldIndex_;
    std::vector<Statement> selects_;
    std::vector<Statement> updates_;
    Statement insert_;
    // The cursor: the rowid of the current record; none past the last one.
    std::optional<sqlite3_int64> current_;
    std::optional<int> count_;
};

void RecordDatabases::Host::rollbackSavepoint(std::uint64_t serial)
{
    const auto found = std::find(savepoints_.begin(), savepoints_.end(), serial);
    if (found == savepoints_.end())
        return; // already undone with an outer batch
    savepoints_.erase(found, savepoints_.end());
    QString error;
    const QByteArray name = savepointName(serial);
    const bool undone =
        execute(db(), "ROLLBACK TO " + name, error) && execute(db(), "RELEASE " + name, error);
    // Never leave a transaction open that nobody will end.
    if (!undone && savepoints_.empty() && !sqlite3_get_autocommit(db()))
        std::ignore = execute(db(), "ROLLBACK", error); // nothing more to do if even this fails
    for (const std::weak_ptr<Connection>& member : members_) {
        if (const std::shared_ptr<Connection> connection = member.lock())
            connection->afterRollback();
    }
}

// ---- Batch ----

RecordDatabases::Batch::Batch(std::weak_ptr<Connection> connection, std::uint64_t savepoint)
    : connection_(std::move(connection)), savepoint_(savepoint)
{}

RecordDatabases::Batch::Batch(Batch&& other) noexcept
    : connection_(std::move(other.connection_)), savepoint_(std::exchange(other.savepoint_, 0))
{}

RecordDatabases::Batch& RecordDatabases::Batch::operator=(Batch&& other) noexcept
{
    if (this != &other) {
        rollback();
        connection_ = std::move(other.connection_);
        savepoint_ = std::exchange(other.savepoint_, 0);
    }
    return *this;
}

RecordDatabases::Batch::~Batch()
{
    rollback();
}

bool RecordDatabases::Batch::commit()
{
    const std::uint64_t savepoint = std::exchange(savepoint_, 0);
    const std::shared_ptr<Connection> connection = connection_.lock();
    return savepoint != 0 && connection && connection->host()->releaseSavepoint(savepoint);
}

bool RecordDatabases::Batch::isActive() const
{
    return savepoint_ != 0 && !connection_.expired();
}

void RecordDatabases::Batch::rollback()
{
    const std::uint64_t savepoint = std::exchange(savepoint_, 0);
    if (const std::shared_ptr<Connection> connection = connection_.lock(); connection && savepoint)
        connection->host()->rollbackSavepoint(savepoint);
}

// ---- RecordDatabases ----

RecordDatabases::RecordDatabases() : preparedKeys_(std::make_unique<PreparedDatabaseKeys>()) {}

RecordDatabases::~RecordDatabases() = default;

bool RecordDatabases::fail(const QString& error)
{
    lastError_ = error;
    return false;
}

void RecordDatabases::closeAlias(const QString& alias)
{
    const auto found = databases_.find(alias);
    if (found == databases_.end())
        return;
    const std::shared_ptr<Connection> closing = found->second;
    // The files attached to a connection go with it: a later batch must never commit them
    // together with a file that is no longer the one under the alias.
    if (!closing->attached()) {
        for (auto other = databases_.begin(); other != databases_.end();) {
            if (other->second != closing && other->second->host() == closing->host()) {
                if (current_ == other->second)
                    current_.reset();
                other->second->close();
                other = databases_.erase(other);
            } else {
                ++other;
            }
        }
    }
    if (current_ == closing)
        current_.reset();
    closing->close();
    databases_.erase(alias);
}

bool RecordDatabases::CreateDatabase(const QString& path, const QList<FieldDefinition>& fields,
                                     const std::optional<QByteArray>& passPhrase)
{
    if (!validSchema(fields))
        return fail(QStringLiteral("invalid field list"));
    if (QFileInfo::exists(path))
        return fail(QStringLiteral("the file already exists"));

    // Built beside the target and renamed into place, so that a crash leaves no half-made
    // database under the real name.
    const QString building = path + QStringLiteral(".creating");
    removeWithJournal(building);
    QString error;
    {
        Handle handle = openHandle(building, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error);
        if (!handle)
            return fail(error);
        sqlite3* db = handle.get();
        // Keyed before its first page is written: the file is never plain, not even while
        // it is being made.
        if (passPhrase && !passPhrase->isEmpty() &&
            sqlite3_key(db, passPhrase->constData(), static_cast<int>(passPhrase->size())) !=
                SQLITE_OK) {
            error = errorOf(db);
            handle.reset();
            removeWithJournal(building);
            return fail(error);
        }
        QByteArray columns;
        for (const FieldDefinition& field : fields) {
            if (!columns.isEmpty())
                columns += ", ";
            columns += quoted(field.name) + ' ' + columnType(field.type);
        }
        bool made = applyPragmas(db, "main", error) && execute(db, "BEGIN", error) &&
                    execute(db,
                            "CREATE TABLE fields(position INTEGER PRIMARY KEY, name TEXT, "
                            "type INTEGER, max_length INTEGER)",
                            error) &&
                    execute(db, "CREATE TABLE records(" + columns + ')', error);
        if (made) {
            Statement insert = prepare(
                db, "INSERT INTO fields(position, name, type, max_length) VALUES(?, ?, ?, ?)",
                error);
            made = insert != nullptr;
            for (int i = 0; made && i < fields.size(); ++i) {
                const StatementUse use(insert.get());
                made = sqlite3_bind_int(insert.get(), 1, i + 1) == SQLITE_OK &&
                       bindText(insert.get(), 2, fields[i].name) &&
                       sqlite3_bind_int(insert.get(), 3, static_cast<int>(fields[i].type)) ==
                           SQLITE_OK &&
                       sqlite3_bind_int(insert.get(), 4, fields[i].maxLength) == SQLITE_OK &&
                       sqlite3_step(insert.get()) == SQLITE_DONE;
                if (!made)
                    error = errorOf(db);
            }
        }
        made = made && execute(db, "COMMIT", error);
        if (!made) {
            handle.reset();
            removeWithJournal(building);
            return fail(error);
        }
    }
    if (!renameFile(building, path)) {
        removeWithJournal(building);
        return fail(QStringLiteral("cannot rename the new file into place"));
    }
    if (!syncDirectoryOf(path))
        return fail(QStringLiteral("cannot sync the directory"));
    return true;
}

bool RecordDatabases::OpenDatabase(const QString& path, const QString& alias,
                                   const std::optional<QByteArray>& passPhrase,
                                   const QString& commitsWith)
{
    closeAlias(alias);
    std::shared_ptr<Host> host;
    if (!commitsWith.isEmpty()) {
        const auto found = databases_.find(commitsWith);
        if (found == databases_.end())
            return fail(QStringLiteral("no database is open under %1").arg(commitsWith));
        host = found->second->host();
    }
    QString error;
    const QByteArray phrase = passPhrase.value_or(QByteArray());
    const auto openWith = [&](const QByteArray& key) {
        return host ? Connection::attach(host, path, alias, key, error)
                    : Connection::open(path, alias, key, error);
    };
    std::shared_ptr<Connection> connection;
    if (QByteArray key = phrase.isEmpty() ? QByteArray() : preparedKeys_->take(path, phrase);
        !key.isEmpty()) {
        connection = openWith(key);
        PreparedDatabaseKeys::wipe(key);
    }
    // Without a prepared key, or should it not fit after all, SQLCipher derives its own.
    if (!connection)
        connection = openWith(phrase);
    if (!connection)
        return fail(error);
    databases_[alias] = connection;
    current_ = std::move(connection);
    return true;
}

void RecordDatabases::PrepareKey(const QString& path, const QByteArray& passPhrase)
{
    preparedKeys_->prepare(path, passPhrase);
}

bool RecordDatabases::SelectDatabase(const QString& alias)
{
    const auto found = databases_.find(alias);
    if (found == databases_.end()) {
        current_.reset();
        return fail(QStringLiteral("no database is open under that alias"));
    }
    current_ = found->second;
    return true;
}

void RecordDatabases::CloseCurrentDatabase()
{
    if (current_)
        closeAlias(current_->alias());
}

void RecordDatabases::CloseAllDatabases()
{
    current_.reset();
    // Attached files first, while their hosts are still open.
    for (const auto& [alias, connection] : databases_) {
        if (connection->attached())
            connection->close();
    }
    databases_.clear();
}

bool RecordDatabases::SetDatabasePassPhrase(const QByteArray& passPhrase)
{
    if (!current_)
        return fail(QStringLiteral("no current database"));
    if (passPhrase.isEmpty())
        return fail(QStringLiteral("an empty pass phrase protects nothing"));
    if (current_->inBatch())
        return fail(QStringLiteral("a batch is open"));
    if (current_->attached())
        return fail(
            QStringLiteral("an attached database keeps the pass phrase it was opened with"));
    sqlite3* db = current_->db();

    if (current_->enciphered()) {
        // The rewrite of every page under the new key is itself one journaled transaction.
        if (sqlite3_rekey(db, passPhrase.constData(), static_cast<int>(passPhrase.size())) !=
            SQLITE_OK)
            return fail(errorOf(db));
        return true;
    }

    // A plain file cannot be enciphered in place: copy it into an enciphered file beside it
    // and put that in its place whole.
    const QString path = current_->path();
    const QString alias = current_->alias();
    const qint64 position = current_->ordinal();
    const QString enciphering = path + QStringLiteral(".enciphering");
    removeWithJournal(enciphering);
    // An attached file is opened with the flags of the main one, which never creates files.
    if (QFile empty(enciphering); !empty.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return fail(QStringLiteral("cannot create %1").arg(enciphering));

    QString error;
    Statement attach = prepare(db, "ATTACH DATABASE ? AS enciphered KEY ?", error);
    if (!attach)
        return fail(error);
    {
        const StatementUse use(attach.get());
        const QByteArray file = QFile::encodeName(enciphering);
        if (sqlite3_bind_text(attach.get(), 1, file.constData(), static_cast<int>(file.size()),
                              SQLITE_TRANSIENT) != SQLITE_OK ||
            sqlite3_bind_blob(attach.get(), 2, passPhrase.constData(),
                              static_cast<int>(passPhrase.size()), SQLITE_TRANSIENT) != SQLITE_OK ||
            sqlite3_step(attach.get()) != SQLITE_DONE)
            error = errorOf(db);
    }
    attach.reset();
    if (!error.isEmpty()) {
        removeWithJournal(enciphering);
        return fail(error);
    }
    const bool exported = applyPragmas(db, "enciphered", error) && execute(db, "BEGIN", error) &&
                          execute(db, "SELECT sqlcipher_export('enciphered')", error) &&
                          execute(db, "COMMIT", error);
    if (!exported) {
        QString ignored;
        // Undoing the export: the copy is deleted below whatever these say.
        if (!sqlite3_get_autocommit(db))
            std::ignore = execute(db, "ROLLBACK", ignored);
        std::ignore = execute(db, "DETACH DATABASE enciphered", ignored);
        removeWithJournal(enciphering);
        return fail(error);
    }
    // The connection is closed next, which drops the attachment in any case.
    std::ignore = execute(db, "DETACH DATABASE enciphered", error);

    closeAlias(alias);
    const bool replaced = syncFile(enciphering) && renameFile(enciphering, path);
    if (!replaced)
        removeWithJournal(enciphering);
    const bool synced = replaced && syncDirectoryOf(path);
    // Reopen under the same alias: with the new pass phrase when the copy took its place,
    // else the untouched plain file.
    if (!OpenDatabase(path, alias, replaced ? std::optional<QByteArray>(passPhrase) : std::nullopt))
        return false;
    current_->goToOrdinal(position);
    if (!replaced)
        return fail(QStringLiteral("cannot put the enciphered file in place"));
    return synced || fail(QStringLiteral("cannot sync the directory"));
}

bool RecordDatabases::ClearRecords()
{
    QString error;
    return current_ ? current_->clear(error) || fail(error)
                    : fail(QStringLiteral("no current database"));
}

bool RecordDatabases::AppendBlankRecord()
{
    QString error;
    return current_ ? current_->appendBlank(error) || fail(error)
                    : fail(QStringLiteral("no current database"));
}

QVariant RecordDatabases::ReadField(const QString& name) const
{
    return current_ ? current_->read(name) : QVariant();
}

QString RecordDatabases::ReadText(const QString& name) const
{
    const QVariant value = ReadField(name);
    switch (value.typeId()) {
    case QMetaType::Double:
        return Numbers::toTextSingle(static_cast<float>(value.toDouble()));
    case QMetaType::QDateTime: {
        const QDateTime dateTime = value.toDateTime();
        return dateTime.isValid() ? dateTime.toString(DateTimeFormat) : QString();
    }
    default:
        return value.toString();
    }
}

double RecordDatabases::ReadNumber(const QString& name) const
{
    const QVariant value = ReadField(name);
    switch (value.typeId()) {
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QString:
        return Numbers::toNumber(value.toString());
    default:
        return 0;
    }
}

QDateTime RecordDatabases::ReadDateTime(const QString& name) const
{
    const QVariant value = ReadField(name);
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return value.toDateTime();
    case QMetaType::QString:
        return QDateTime::fromString(value.toString(), DateTimeFormat);
    default:
        return {};
    }
}

bool RecordDatabases::WriteField(const QString& name, const QVariant& value)
{
    QString error;
    return current_ ? current_->write(name, value, error) || fail(error)
                    : fail(QStringLiteral("no current database"));
}

void RecordDatabases::GoFirstRecord()
{
    QString error;
    if (current_)
        std::ignore = current_->goFirst(error); // an unreadable table leaves it past the end
}

void RecordDatabases::SkipRecords(int count)
{
    if (current_)
        current_->skip(count);
}

int RecordDatabases::RecordCount() const
{
    return current_ ? current_->recordCount() : 0;
}

RecordDatabases::Batch RecordDatabases::startBatch()
{
    if (!current_) {
        lastError_ = QStringLiteral("no current database");
        return {};
    }
    QString error;
    const std::uint64_t savepoint = current_->host()->beginSavepoint(error);
    if (savepoint == 0) {
        lastError_ = error;
        return {};
    }
    return Batch(current_, savepoint);
}

bool RecordDatabases::IsDatabaseOpen(const QString& alias) const
{
    return databases_.find(alias) != databases_.end();
}

bool RecordDatabases::IsDatabaseWritable(const QString& alias) const
{
    const auto found = databases_.find(alias);
    return found != databases_.end() && found->second->writable();
}

bool RecordDatabases::CommitTogether(const QString& alias, const QString& otherAlias) const
{
    const auto one = databases_.find(alias);
    const auto other = databases_.find(otherAlias);
    return one != databases_.end() && other != databases_.end() &&
           one->second->host() == other->second->host();
}

QString RecordDatabases::DatabasePath(const QString& alias) const
{
    const auto found = databases_.find(alias);
    return found != databases_.end() ? found->second->path() : QString();
}

QString RecordDatabases::CurrentAlias() const
{
    return current_ ? current_->alias() : QString();
}

// ---- Bulk read ----

int RecordDatabases::RecordRow::columnCount() const
{
    return sqlite3_column_count(statement_);
}

bool RecordDatabases::RecordRow::isBlank(int column) const
{
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

QByteArrayView RecordDatabases::RecordRow::utf8(int column) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return text ? QByteArrayView(text, sqlite3_column_bytes(statement_, column)) : QByteArrayView();
}

QString RecordDatabases::RecordRow::text(int column) const
{
    const QByteArrayView bytes = utf8(column);
    return QString::fromUtf8(bytes.data(), bytes.size());
}

float RecordDatabases::RecordRow::single(int column) const
{
    // A file edited by hand may hold any real there: kept within what the field can hold.
    const double value = sqlite3_column_double(statement_, column);
    if (std::isnan(value))
        return 0;
    constexpr double largest = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(value, -largest, largest));
}

std::optional<StoredDateTime> RecordDatabases::RecordRow::dateTime(int column) const
{
    return isBlank(column) ? std::nullopt : StoredDateTime::parse(utf8(column));
}

bool RecordDatabases::ReadAllRecords(const QStringList& fields,
                                     const std::function<bool(const RecordRow&)>& onRecord)
{
    if (!current_)
        return fail(QStringLiteral("no current database"));
    sqlite3* db = current_->db();
    const QByteArray schema =
        current_->attached() ? quoted(current_->alias()) : QByteArrayLiteral("\"main\"");
    QString error;
    // The names are checked against the fields table: SQLite would also take a column
    // named in other letter case, which the field reads do not.
    QList<FieldDefinition> known;
    if (!readSchema(db, schema, known, error))
        return fail(error);
    QByteArray columns;
    for (const QString& name : fields) {
        const bool found = std::any_of(known.cbegin(), known.cend(),
                                       [&](const auto& field) { return field.name == name; });
        if (!found)
            return fail(QStringLiteral("no field %1").arg(name));
        columns += (columns.isEmpty() ? QByteArray() : QByteArrayLiteral(", ")) + quoted(name);
    }
    if (columns.isEmpty()) {
        for (const FieldDefinition& field : known)
            columns +=
                (columns.isEmpty() ? QByteArray() : QByteArrayLiteral(", ")) + quoted(field.name);
    }
    Statement select =
        prepare(db, "SELECT " + columns + " FROM " + schema + ".records ORDER BY rowid", error);
    if (!select)
        return fail(error);
    const RecordRow row(select.get());
    int rc;
    while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
        if (!onRecord(row))
            return true;
    }
    return rc == SQLITE_DONE || fail(errorOf(db));
}

} // namespace quorvel
