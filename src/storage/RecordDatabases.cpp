#include "RecordDatabases.h"

#include "platform/AtomicFile.h"
#include "platform/Numbers.h"
#include "storage/PreparedDatabaseKeys.h"
#include "storage/RecordConnection.h"
#include "storage/RecordValues.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <limits>
#include <sqlite3.h>
#include <utility>

// The facade: the databases by alias, the current one, and the operations on it. The
// connections behind it are in RecordConnection, batches in RecordBatch, the SQLite calls
// in RecordSqlite and the conversions of values in RecordValues.

namespace quorvel {

using namespace records;

RecordDatabases::RecordDatabases(int keyIterations)
    : keyIterations_(keyIterations),
      preparedKeys_(std::make_unique<PreparedDatabaseKeys>(keyIterations))
{}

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
                                     const std::optional<QByteArray>& passPhrase,
                                     const QList<QByteArray>& moreTables)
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
            (sqlite3_key(db, passPhrase->constData(), static_cast<int>(passPhrase->size())) !=
                 SQLITE_OK ||
             !setKeyIterations(db, "main", keyIterations_, error))) {
            if (error.isEmpty())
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
        for (const QByteArray& table : moreTables)
            made = made && execute(db, table, error);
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
        return host ? Connection::attach(host, path, alias, key, keyIterations_, error)
                    : Connection::open(path, alias, key, keyIterations_, error);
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
    declined_.erase(alias);
    databases_[alias] = connection;
    current_ = std::move(connection);
    return true;
}

void RecordDatabases::prepareKey(const QString& path, const QByteArray& passPhrase)
{
    preparedKeys_->prepare(path, passPhrase);
}

bool RecordDatabases::preparedKeysReady() const
{
    return preparedKeys_->ready();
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
    return current_->enciphered() ? rekeyEncipheredFile(passPhrase) : encipherPlainFile(passPhrase);
}

bool RecordDatabases::rekeyEncipheredFile(const QByteArray& passPhrase)
{
    sqlite3* db = current_->db();
    // The rewrite of every page under the new key is itself one journaled transaction.
    if (sqlite3_rekey(db, passPhrase.constData(), static_cast<int>(passPhrase.size())) != SQLITE_OK)
        return fail(errorOf(db));
    return true;
}

bool RecordDatabases::encipherPlainFile(const QByteArray& passPhrase)
{
    sqlite3* db = current_->db();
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
    const bool exported = setKeyIterations(db, "enciphered", keyIterations_, error) &&
                          applyPragmas(db, "enciphered", error) && execute(db, "BEGIN", error) &&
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

QString RecordDatabases::readText(const QString& name) const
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

double RecordDatabases::readNumber(const QString& name) const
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

QDateTime RecordDatabases::readDateTime(const QString& name) const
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

bool RecordDatabases::writeRecords(const QStringList& fields, const QList<QStringList>& records)
{
    QString error;
    return current_ ? current_->writeRecords(fields, records, error) || fail(error)
                    : fail(QStringLiteral("no current database"));
}

bool RecordDatabases::appendRecord(const QStringList& fields, const QVariantList& values)
{
    QString error;
    return current_ ? current_->appendRecord(fields, values, error) || fail(error)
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

bool RecordDatabases::isDatabaseOpen(const QString& alias) const
{
    return databases_.find(alias) != databases_.end();
}

void RecordDatabases::declineDatabase(const QString& alias)
{
    if (!isDatabaseOpen(alias))
        declined_.insert(alias);
}

bool RecordDatabases::isDatabaseDeclined(const QString& alias) const
{
    return declined_.count(alias) != 0;
}

bool RecordDatabases::isDatabaseDamaged(const QString& alias) const
{
    const auto found = databases_.find(alias);
    return found != databases_.end() && found->second->damaged();
}

bool RecordDatabases::isDatabaseWritable(const QString& alias) const
{
    const auto found = databases_.find(alias);
    return found != databases_.end() && found->second->writable();
}

WriteTrouble RecordDatabases::troubleOf(const QString& alias) const
{
    const auto found = databases_.find(alias);
    if (found == databases_.end())
        return WriteTrouble::NotOpen;
    if (found->second->damaged())
        return WriteTrouble::Damaged;
    switch (found->second->host()->failureCode() & 0xff) {
    case SQLITE_OK:
        return WriteTrouble::None;
    case SQLITE_FULL:
        return WriteTrouble::DiskFull;
    // A folder that refuses the journal answers that the journal cannot be opened.
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
        return WriteTrouble::ReadOnly;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return WriteTrouble::Damaged;
    default:
        return WriteTrouble::Other;
    }
}

bool RecordDatabases::runSql(const QString& alias, const SqlWork& work)
{
    const auto found = databases_.find(alias);
    if (found == databases_.end())
        return fail(QStringLiteral("no database is open under %1").arg(alias));
    const std::shared_ptr<Connection> connection = found->second;
    QString error;
    if (!connection->host()->mayWrite(error))
        return fail(error);
    if (work(connection->db(), connection->schemaName(), error))
        return true;
    connection->noteFailure(sqlite3_extended_errcode(connection->db()));
    connection->host()->writeFailed();
    return fail(error.isEmpty() ? errorOf(connection->db()) : error);
}

QByteArray RecordDatabases::sqlSchema(const QString& alias) const
{
    const auto found = databases_.find(alias);
    return found == databases_.end() ? QByteArray() : found->second->schemaName();
}

bool RecordDatabases::readSql(const QString& alias, const SqlWork& work) const
{
    const auto found = databases_.find(alias);
    if (found == databases_.end()) {
        lastError_ = QStringLiteral("no database is open under %1").arg(alias);
        return false;
    }
    const std::shared_ptr<Connection> connection = found->second;
    QString error;
    if (work(connection->db(), connection->schemaName(), error))
        return true;
    connection->noteFailure(sqlite3_extended_errcode(connection->db()));
    lastError_ = error.isEmpty() ? errorOf(connection->db()) : error;
    return false;
}

bool RecordDatabases::commitTogether(const QString& alias, const QString& otherAlias) const
{
    const auto one = databases_.find(alias);
    const auto other = databases_.find(otherAlias);
    return one != databases_.end() && other != databases_.end() &&
           one->second->host() == other->second->host();
}

QString RecordDatabases::databasePath(const QString& alias) const
{
    const auto found = databases_.find(alias);
    return found != databases_.end() ? found->second->path() : QString();
}

QString RecordDatabases::currentAlias() const
{
    return current_ ? current_->alias() : QString();
}

// ---- Bulk read ----

int RecordRow::columnCount() const
{
    return sqlite3_column_count(statement_);
}

bool RecordRow::isBlank(int column) const
{
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

QByteArrayView RecordRow::utf8(int column) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return text ? QByteArrayView(text, sqlite3_column_bytes(statement_, column)) : QByteArrayView();
}

QString RecordRow::text(int column) const
{
    const QByteArrayView bytes = utf8(column);
    return QString::fromUtf8(bytes.data(), bytes.size());
}

float RecordRow::single(int column) const
{
    // A file edited by hand may hold any real there: kept within what the field can hold.
    const double value = sqlite3_column_double(statement_, column);
    if (std::isnan(value))
        return 0;
    constexpr double largest = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(value, -largest, largest));
}

std::optional<StoredDateTime> RecordRow::dateTime(int column) const
{
    return isBlank(column) ? std::nullopt : StoredDateTime::parse(utf8(column));
}

bool RecordDatabases::readAllRecords(const QStringList& fields,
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
    if (rc == SQLITE_DONE)
        return true;
    current_->noteFailure(sqlite3_extended_errcode(db));
    return fail(errorOf(db));
}

} // namespace quorvel
