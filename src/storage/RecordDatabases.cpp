/*
 * Keeps every open database as a shared Connection in a map keyed by alias, and routes each public
 * operation through find(), so a missing alias yields false, 0 or an empty value with lastError_
 * set. Failures pass through fail(), which records the message for lastError() and failedAt().
 * Databases opened with commitsWith share one Host, and so one SQLite connection, which is what
 * lets a batch span them and why closing the main file also closes its attached ones. Creation
 * builds a file beside its target and renames it into place. Bulk reads step one prepared
 * statement and hand each row to the caller through a RecordRow view.
 */
#include "RecordDatabases.h"

#include "platform/AtomicFile.h"
#include "storage/PreparedDatabaseKeys.h"
#include "storage/RecordConnection.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <limits>
#include <sqlite3.h>
#include <utility>

// The facade: the databases by alias and the operations on them. The connections behind it
// are in RecordConnection, batches in RecordBatch, the SQLite calls in RecordSqlite and the
// conversions of values in RecordValues.

namespace quorvel {

using namespace records;

// The key preparer gets the same iteration count that opening, attaching and creation use.
RecordDatabases::RecordDatabases(int keyIterations)
    : keyIterations_(keyIterations),
      preparedKeys_(std::make_unique<PreparedDatabaseKeys>(keyIterations))
{}

RecordDatabases::~RecordDatabases() = default;

// Records the message and returns false, so callers can write `return fail(...)` or `op(error) ||
// fail(error)`.
bool RecordDatabases::fail(const QString& error)
{
    lastError_ = error;
    return false;
}

FileResult RecordDatabases::failedAt(const QString& path) const
{
    // A folder that refuses the file or its journal answers that it cannot be opened; a
    // file that does not decipher is not a database to SQLCipher, whatever the cause.
    static const std::pair<int, WriteTrouble> troubles[] = {
        {SQLITE_FULL, WriteTrouble::DiskFull},     {SQLITE_READONLY, WriteTrouble::ReadOnly},
        {SQLITE_CANTOPEN, WriteTrouble::ReadOnly}, {SQLITE_PERM, WriteTrouble::ReadOnly},
        {SQLITE_CORRUPT, WriteTrouble::Damaged},   {SQLITE_NOTADB, WriteTrouble::Unreadable},
        {SQLITE_BUSY, WriteTrouble::Locked},       {SQLITE_LOCKED, WriteTrouble::Locked},
    };
    // Table order decides ties: the first entry whose SQLite message appears in lastError_ wins,
    // and text matching none of them stays Other.
    WriteTrouble found = WriteTrouble::Other;
    for (const auto& [code, trouble] : troubles) {
        // Compares against the standard message sqlite3_errstr gives for each primary code,
        // ignoring case; for example, a lastError_ that contains SQLite's full-disk message yields
        // DiskFull.
        if (lastError_.contains(QString::fromUtf8(sqlite3_errstr(code)), Qt::CaseInsensitive)) {
            found = trouble;
            break;
        }
    }
    // "Cannot open" also says a folder is missing or something else is in the file's way:
    // read-only only when the folder or the file says so.
    if (found == WriteTrouble::ReadOnly)
        found = TroubleOfPlace(path);
    return {path, found, lastError_};
}

std::shared_ptr<RecordDatabases::Connection> RecordDatabases::find(const QString& alias) const
{
    // find() is const, yet it can still report a missing alias because lastError_ is mutable;
    // const callers such as RecordCount rely on this.
    const auto found = databases_.find(alias);
    if (found != databases_.end())
        return found->second;
    lastError_ = QStringLiteral("no database is open under %1").arg(alias);
    return nullptr;
}

void RecordDatabases::CloseDatabase(const QString& alias)
{
    const auto found = databases_.find(alias);
    if (found == databases_.end())
        return;
    const std::shared_ptr<Connection> closing = found->second;
    // The files attached to a connection go with it: a later batch must never commit them
    // together with a file that is no longer the one under the alias.
    if (!closing->attached()) {
        for (auto other = databases_.begin(); other != databases_.end();) {
            // Attached files are recognised by sharing the closing file's Host object; the closing
            // entry itself is skipped here and closed last.
            if (other->second != closing && other->second->host() == closing->host()) {
                other->second->close();
                // erase returns the next element, so the walk continues without using an
                // invalidated iterator.
                other = databases_.erase(other);
            } else {
                ++other;
            }
        }
    }
    // Closing an attached file skips the loop above and leaves its host and the host's other files
    // open.
    closing->close();
    databases_.erase(alias);
}

bool RecordDatabases::CreateDatabase(const QString& path, const QList<FieldDefinition>& fields,
                                     const std::optional<QByteArray>& passPhrase,
                                     const QList<QByteArray>& moreTables)
{
    // Nothing touches the disk until the field list has passed validSchema.
    if (!validSchema(fields))
        return fail(QStringLiteral("invalid field list"));
    if (QFileInfo::exists(path))
        return fail(QStringLiteral("the file already exists"));

    // Built beside the target and renamed into place, so that a crash leaves no half-made
    // database under the real name.
    const QString building = path + QStringLiteral(".creating");
    // Clears what an earlier, interrupted creation may have left under the building name, journal
    // included.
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
            // When sqlite3_key itself failed, setKeyIterations never ran and left error empty, so
            // the connection's own message is used.
            if (error.isEmpty())
                error = errorOf(db);
            // The handle is closed before its file is removed.
            handle.reset();
            removeWithJournal(building);
            return fail(error);
        }
        // Builds one column definition per field, in field order and separated by commas, each
        // being the quoted name followed by columnType of the field's type.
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
            Statement insert = Statement::prepare(
                db, "INSERT INTO fields(position, name, type, max_length) VALUES(?, ?, ?, ?)",
                error);
            made = static_cast<bool>(insert);
            // Positions are 1-based: field i is stored as i + 1, so the third field gets position
            // 3.
            for (qsizetype i = 0; made && i < fields.size(); ++i) {
                made = insert.bind(1, i + 1) && insert.bind(2, fields[i].name) &&
                       insert.bind(3, static_cast<qint64>(fields[i].type)) &&
                       insert.bind(4, fields[i].maxLength) && insert.run(error);
                // A failed bind can leave error empty, so the connection's message fills it.
                if (!made && error.isEmpty())
                    error = errorOf(db);
            }
        }
        // Each extra statement runs only while everything before it succeeded; the first failure
        // stops the rest.
        for (const QByteArray& table : moreTables)
            made = made && execute(db, table, error);
        made = made && execute(db, "COMMIT", error);
        if (!made) {
            handle.reset();
            removeWithJournal(building);
            return fail(error);
        }
    }
    // The handle has closed at the end of the block above, so the file is renamed while shut.
    if (!renameFile(building, path)) {
        removeWithJournal(building);
        return fail(QStringLiteral("cannot rename the new file into place"));
    }
    // The sync makes the rename itself durable; should it fail, the finished file is already under
    // `path` even though false is returned.
    if (!syncDirectoryOf(path))
        return fail(QStringLiteral("cannot sync the directory"));
    return true;
}

bool RecordDatabases::OpenDatabase(const QString& path, const QString& alias,
                                   const std::optional<QByteArray>& passPhrase,
                                   const QString& commitsWith)
{
    // The old database under the alias is closed even if this open then fails, and a `commitsWith`
    // equal to `alias` therefore no longer finds its host.
    CloseDatabase(alias);
    std::shared_ptr<Host> host;
    if (!commitsWith.isEmpty()) {
        const std::shared_ptr<Connection> hosting = find(commitsWith);
        if (!hosting)
            return false;
        // A found host makes openWith attach to it instead of opening a connection of its own.
        host = hosting->host();
    }
    QString error;
    const QByteArray phrase = passPhrase.value_or(QByteArray());
    const auto openWith = [&](const QByteArray& key) {
        return host ? Connection::attach(host, path, alias, key, keyIterations_, error)
                    : Connection::open(path, alias, key, keyIterations_, error);
    };
    std::shared_ptr<Connection> connection;
    // A prepared key is asked for only when there is a pass phrase; take() yields an empty key
    // when none is ready, and a used key is wiped at once.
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
    // A successful open ends any earlier decline of the alias.
    declined_.erase(alias);
    databases_[alias] = std::move(connection);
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

// The map is ordered by alias, not by host, so attached files are closed in a pass of their own
// before clear() drops every remaining reference.
void RecordDatabases::CloseAllDatabases()
{
    // Attached files first, while their hosts are still open.
    for (const auto& [alias, connection] : databases_) {
        if (connection->attached())
            connection->close();
    }
    databases_.clear();
}

int RecordDatabases::RecordCount(const QString& alias) const
{
    const std::shared_ptr<Connection> connection = find(alias);
    // A database that is not open answers 0, the same as an empty one; only lastError tells them
    // apart.
    return connection ? connection->recordCount() : 0;
}

bool RecordDatabases::ClearRecords(const QString& alias)
{
    const std::shared_ptr<Connection> connection = find(alias);
    QString error;
    // A missing alias returns false with find's message; a failed clear returns false through fail
    // with the connection's message.
    return connection && (connection->clear(error) || fail(error));
}

bool RecordDatabases::writeRecords(const QString& alias, const QStringList& fields,
                                   const QList<QStringList>& records)
{
    const std::shared_ptr<Connection> connection = find(alias);
    QString error;
    return connection && (connection->writeRecords(fields, records, error) || fail(error));
}

bool RecordDatabases::appendRecord(const QString& alias, const QStringList& fields,
                                   const QVariantList& values)
{
    const std::shared_ptr<Connection> connection = find(alias);
    QString error;
    return connection && (connection->appendRecord(fields, values, error) || fail(error));
}

RecordDatabases::Batch RecordDatabases::startBatch(const QString& alias)
{
    const std::shared_ptr<Connection> connection = find(alias);
    if (!connection)
        return {};
    QString error;
    // Savepoint serials start at 1, so 0 can only mean the SAVEPOINT statement failed.
    const std::uint64_t savepoint = connection->host()->beginSavepoint(error);
    if (savepoint == 0) {
        lastError_ = error;
        return {};
    }
    // The batch keeps the connection only weakly, so closing the database meanwhile leaves the
    // batch with nothing to act on.
    return Batch(connection, savepoint);
}

bool RecordDatabases::isDatabaseOpen(const QString& alias) const
{
    return databases_.find(alias) != databases_.end();
}

void RecordDatabases::declineDatabase(const QString& alias)
{
    // Declining an alias that is open is ignored.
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
    // Masking keeps the primary code of an extended one: SQLITE_READONLY_DBMOVED, for example,
    // masks to SQLITE_READONLY and reports ReadOnly.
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
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return WriteTrouble::Locked;
    default:
        return WriteTrouble::Other;
    }
}

bool RecordDatabases::runSql(const QString& alias, const SqlWork& work)
{
    const std::shared_ptr<Connection> connection = find(alias);
    if (!connection)
        return false;
    QString error;
    // A refusal here records no new failure code, because the batch has already failed.
    if (!connection->host()->mayWrite(error))
        return fail(error);
    if (work(connection->db(), connection->schemaName(), error))
        return true;
    // The extended code is read at once, before another SQLite call on the connection can replace
    // it; writeFailed then dooms any open batch.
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
    const std::shared_ptr<Connection> connection = find(alias);
    if (!connection)
        return false;
    QString error;
    if (work(connection->db(), connection->schemaName(), error))
        return true;
    // Unlike runSql, a failed read leaves the batch free to commit; only damage and the failure
    // code are remembered.
    connection->noteFailure(sqlite3_extended_errcode(connection->db()));
    lastError_ = error.isEmpty() ? errorOf(connection->db()) : error;
    return false;
}

bool RecordDatabases::commitTogether(const QString& alias, const QString& otherAlias) const
{
    const auto one = databases_.find(alias);
    const auto other = databases_.find(otherAlias);
    // A shared Host means one SQLite connection, so a single savepoint covers both files.
    return one != databases_.end() && other != databases_.end() &&
           one->second->host() == other->second->host();
}

QString RecordDatabases::databasePath(const QString& alias) const
{
    const auto found = databases_.find(alias);
    return found != databases_.end() ? found->second->path() : QString();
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
    // sqlite3_column_text gives null for a NULL column, which becomes an empty view; the byte
    // count is taken after the text call so it measures the UTF-8 form.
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
    // NaN is tested first because std::clamp would pass it through unchanged; anything else beyond
    // float range is clamped, so 1e300 becomes the largest float.
    if (std::isnan(value))
        return 0;
    constexpr double largest = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(value, -largest, largest));
}

std::optional<StoredDateTime> RecordRow::dateTime(int column) const
{
    // A NULL column gives no date; otherwise the stored text is parsed.
    return isBlank(column) ? std::nullopt : StoredDateTime::parse(utf8(column));
}

bool RecordDatabases::readAllRecords(const QString& alias, const QStringList& fields,
                                     const std::function<bool(const RecordRow&)>& onRecord)
{
    const std::shared_ptr<Connection> connection = find(alias);
    if (!connection)
        return false;
    sqlite3* db = connection->db();
    const QByteArray& schema = connection->schemaName();
    QString error;
    // The names are checked against the fields table: SQLite would also take a column
    // named in other letter case, which the field reads do not.
    QList<FieldDefinition> known;
    // The list of known fields comes from the file's own fields table.
    if (!readSchema(db, schema, known, error))
        return fail(error);
    QByteArray columns;
    for (const QString& name : fields) {
        // The comparison is exact, so "Name" does not match a field called "name".
        const bool found = std::any_of(known.cbegin(), known.cend(),
                                       [&](const auto& field) { return field.name == name; });
        if (!found)
            return fail(QStringLiteral("no field %1").arg(name));
        columns += (columns.isEmpty() ? QByteArray() : QByteArrayLiteral(", ")) + quoted(name);
    }
    // No names requested means every field, in the order the fields table lists them.
    if (columns.isEmpty()) {
        for (const FieldDefinition& field : known)
            columns +=
                (columns.isEmpty() ? QByteArray() : QByteArrayLiteral(", ")) + quoted(field.name);
    }
    Statement select = Statement::prepare(
        db, "SELECT " + columns + " FROM " + schema + ".records ORDER BY rowid", error);
    if (!select)
        return fail(error);
    // The row views the statement's current result, so its values hold only until the next step.
    const RecordRow row(select.get());
    int rc;
    while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
        // A stop by the caller counts as success; the statement is finalised as it goes out of
        // scope.
        if (!onRecord(row))
            return true;
    }
    if (rc == SQLITE_DONE)
        return true;
    // Any code other than SQLITE_DONE means the read broke off: damage is noted and SQLite's
    // message becomes the error.
    connection->noteFailure(sqlite3_extended_errcode(db));
    return fail(errorOf(db));
}

} // namespace quorvel
