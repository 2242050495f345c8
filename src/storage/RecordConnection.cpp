/*
 * Opens a record database file as the main schema of a new host handle, or attaches one to an
 * existing host under its alias, then checks it through make before a connection joins the host.
 * Each write first asks the host whether it may write; on failure it records the SQLite error code
 * through noteFailure and tells the host through writeFailed. The host keeps a stack of savepoint
 * serials and weak references to its member connections, and unwinds both when a batch is rolled
 * back.
 */
#include "RecordConnection.h"

#include "storage/PreparedDatabaseKeys.h"
#include "storage/RecordValues.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <algorithm>

namespace quorvel {

using namespace records;

std::shared_ptr<RecordDatabases::Connection>
RecordDatabases::Connection::open(const QString& path, const QString& alias,
                                  const QByteArray& passPhrase, int keyIterations, QString& error)
{
    // Checked first so that a missing file gets its own message rather than SQLite's.
    if (!QFileInfo(path).isFile()) {
        error = QStringLiteral("the file does not exist");
        return nullptr;
    }
    records::Handle handle = records::openHandle(path, SQLITE_OPEN_READWRITE, error);
    if (!handle)
        return nullptr;
    sqlite3* db = handle.get();
    // The key and its rounds are set before anything reads the file; an empty pass phrase opens a
    // plain file.
    if (!passPhrase.isEmpty() && (sqlite3_key(db, passPhrase.constData(),
                                              static_cast<int>(passPhrase.size())) != SQLITE_OK ||
                                  !records::setKeyIterations(db, "main", keyIterations, error))) {
        // setKeyIterations may already have filled the error; otherwise SQLite's message is taken.
        if (error.isEmpty())
            error = records::errorOf(db);
        return nullptr;
    }
    return make(std::make_shared<Host>(std::move(handle)), "\"main\"", path, alias, error);
}

std::shared_ptr<RecordDatabases::Connection>
RecordDatabases::Connection::attach(const std::shared_ptr<Host>& host, const QString& path,
                                    const QString& alias, const QByteArray& passPhrase,
                                    int keyIterations, QString& error)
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
    // SQLite refuses ATTACH inside an open transaction, which a batch keeps.
    if (host->inBatch()) {
        error = QStringLiteral("a batch is open");
        return nullptr;
    }
    sqlite3* db = host->db();
    const QByteArray schema = records::quoted(alias);
    // An attached file derives its key as it is attached, before a pragma could set its
    // rounds: with rounds of its own, the key is derived here and handed over raw.
    QByteArray key = passPhrase;
    // A pass phrase already in the "x'…'" raw-key form passes through unchanged; a file whose salt
    // cannot be read yields an empty key and is refused.
    if (keyIterations > 0 && !passPhrase.isEmpty() && !passPhrase.startsWith("x'")) {
        key = PreparedDatabaseKeys::derive(passPhrase, PreparedDatabaseKeys::saltOf(path),
                                           keyIterations);
        if (key.isEmpty()) {
            error = QStringLiteral("no key for the file");
            return nullptr;
        }
    }
    // The local copy of the key is overwritten on every way out of this method, failed ones
    // included.
    const auto wipeKey = qScopeGuard([&key] { PreparedDatabaseKeys::wipe(key); });
    records::Statement statement =
        records::Statement::prepare(db, "ATTACH DATABASE ? AS " + schema + " KEY ?", error);
    if (!statement)
        return nullptr;
    {
        const records::StatementUse use(statement.get());
        const QByteArray file = QFile::encodeName(path);
        // An empty key attaches a plain file; none at all would take the host's key.
        if (sqlite3_bind_text(statement.get(), 1, file.constData(), static_cast<int>(file.size()),
                              SQLITE_TRANSIENT) != SQLITE_OK ||
            sqlite3_bind_blob(statement.get(), 2, key.constData(), static_cast<int>(key.size()),
                              SQLITE_TRANSIENT) != SQLITE_OK ||
            sqlite3_step(statement.get()) != SQLITE_DONE) {
            error = records::errorOf(db);
            return nullptr;
        }
    }
    statement.finalize();
    // make reads the attached schema; a wrong key only shows up there, at the first read.
    auto connection = make(host, schema, path, alias, error);
    if (!connection) {
        QString ignored;
        // The file did not open; what is left attached of it is dropped with it.
        std::ignore = records::execute(db, "DETACH DATABASE " + schema, ignored);
    }
    return connection;
}

std::shared_ptr<RecordDatabases::Connection>
RecordDatabases::Connection::make(const std::shared_ptr<Host>& host, const QByteArray& schema,
                                  const QString& path, const QString& alias, QString& error)
{
    sqlite3* db = host->db();
    QList<FieldDefinition> fields;
    // The records table is read as far as its first record, as any use of it would.
    if (!records::execute(db, "SELECT count(*) FROM " + schema + ".sqlite_master", error) ||
        !records::applyPragmas(db, schema, error) ||
        !records::checkIntegrity(db, schema, path, error) ||
        !records::readSchema(db, schema, fields, error) ||
        !records::execute(db, "SELECT rowid FROM " + schema + ".records ORDER BY rowid LIMIT 1",
                          error))
        return nullptr;
    auto connection = std::make_shared<Connection>(
        host, schema, path, alias, records::acceptsChanges(db, schema), std::move(fields));
    // The host keeps only a weak reference, so it outlives none of its members' owners.
    host->join(connection);
    return connection;
}

void RecordDatabases::Connection::close()
{
    // The cached statements on this schema are released before it is detached.
    wholeRecordStatements_.clear();
    if (attached()) {
        QString ignored;
        // Outside a batch a detach does not fail; were it to, the stale schema would
        // only keep its name from being attached again, which the next open reports.
        std::ignore = records::execute(db(), "DETACH DATABASE " + schema_, ignored);
    }
}

int RecordDatabases::Connection::recordCount()
{
    // The count is read once and then kept; a failed read returns 0 without keeping it, so the
    // next call reads again.
    if (!count_) {
        QString error;
        records::Statement query = records::Statement::prepare(
            db(), "SELECT count(*) FROM " + schema_ + ".records", error);
        if (!query || sqlite3_step(query.get()) != SQLITE_ROW)
            return 0;
        count_ = sqlite3_column_int(query.get(), 0);
    }
    return *count_;
}

std::optional<std::vector<qsizetype>>
RecordDatabases::Connection::indexesOf(const QStringList& fields, QString& error) const
{
    std::vector<qsizetype> indexes;
    indexes.reserve(static_cast<std::size_t>(fields.size()));
    for (const QString& name : fields) {
        // A name is looked up in fieldIndex_ and stands for its position in fields_; the first
        // unknown name ends the lookup with an error.
        const auto index = fieldIndex_.constFind(name);
        if (index == fieldIndex_.cend()) {
            error = QStringLiteral("no field %1").arg(name);
            return std::nullopt;
        }
        indexes.push_back(*index);
    }
    return indexes;
}

sqlite3_stmt* RecordDatabases::Connection::cachedFor(const QByteArray& sql)
{
    // operator[] adds an empty entry for a new text; a failed prepare leaves it empty, so the next
    // call prepares again, and the caller finds null and takes SQLite's error.
    records::Statement& statement = wholeRecordStatements_[sql];
    if (!statement) {
        QString error;
        statement = records::Statement::prepare(db(), sql, error);
    }
    return statement.get();
}

bool RecordDatabases::Connection::runWith(sqlite3_stmt* statement,
                                          const std::vector<qsizetype>& indexes,
                                          const QVariantList& values, QString& error)
{
    // Values pair with indexes by position, and each binds to the parameter of the same order,
    // counted from 1.
    if (values.size() != static_cast<qsizetype>(indexes.size())) {
        error = QStringLiteral("a value for each field");
        return false;
    }
    // Kept until the statement has run: they hold the bound bytes.
    std::vector<records::StoredValue> stored;
    stored.reserve(indexes.size());
    const records::StatementUse use(statement);
    int parameter = 1;
    for (std::size_t i = 0; i < indexes.size(); ++i) {
        stored.push_back(
            records::storedValue(fields_[indexes[i]].type, values[static_cast<qsizetype>(i)]));
        if (!stored.back().bind(statement, parameter++)) {
            error = records::errorOf(db());
            return false;
        }
    }
    if (sqlite3_step(statement) != SQLITE_DONE) {
        error = records::errorOf(db());
        noteFailure(sqlite3_extended_errcode(db()));
        return false;
    }
    return true;
}

// Overwrites the first records in rowid order with the rows given, one row per record, and binds
// the rowid as the parameter after the fields. With 5 rows and 3 records in the file, the rowid
// query returns 3, two blank inserts bring the targets to 5, and all 5 are updated. A refused
// write returns without writeFailed; every later failure goes through fail.
bool RecordDatabases::Connection::writeRecords(const QStringList& fields,
                                               const QList<QStringList>& records, QString& error)
{
    const auto fail = [this] {
        host_->writeFailed();
        return false;
    };
    if (!host_->mayWrite(error))
        return false;
    const std::optional<std::vector<qsizetype>> indexes = indexesOf(fields, error);
    if (!indexes)
        return fail();
    QByteArray sql = "UPDATE " + schema_ + ".records SET ";
    for (qsizetype i = 0; i < fields.size(); ++i)
        sql += (i ? ", " : "") + records::quoted(fields[i]) + "=?";
    sql += " WHERE rowid=?";
    sqlite3_stmt* update = cachedFor(sql);
    sqlite3_stmt* rowids =
        cachedFor("SELECT rowid FROM " + schema_ + ".records ORDER BY rowid LIMIT ?");
    if (!update || !rowids) {
        error = records::errorOf(db());
        return fail();
    }
    std::vector<sqlite3_int64> targets;
    targets.reserve(static_cast<std::size_t>(records.size()));
    {
        const records::StatementUse use(rowids);
        // LIMIT takes the number of rows, so only the records to be overwritten are fetched.
        sqlite3_bind_int64(rowids, 1, records.size());
        int rc;
        while ((rc = sqlite3_step(rowids)) == SQLITE_ROW)
            targets.push_back(sqlite3_column_int64(rowids, 0));
        if (rc != SQLITE_DONE) {
            error = records::errorOf(db());
            noteFailure(sqlite3_extended_errcode(db()));
            return fail();
        }
    }
    // The file holds fewer records than there are to write: the rest are added blank, and
    // written below as the others are.
    if (static_cast<qsizetype>(targets.size()) < records.size()) {
        sqlite3_stmt* blank = cachedFor("INSERT INTO " + schema_ + ".records DEFAULT VALUES");
        if (!blank) {
            error = records::errorOf(db());
            return fail();
        }
        while (static_cast<qsizetype>(targets.size()) < records.size()) {
            const records::StatementUse use(blank);
            if (sqlite3_step(blank) != SQLITE_DONE) {
                error = records::errorOf(db());
                noteFailure(sqlite3_extended_errcode(db()));
                return fail();
            }
            targets.push_back(sqlite3_last_insert_rowid(db()));
            // Counted as the record is made, before it is written below.
            appended();
        }
    }
    // The texts of a record are encoded into one buffer, kept from record to record: a
    // table save allocates nothing per field.
    std::vector<records::StoredValue> converted(indexes->size());
    std::vector<char> utf8;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const QStringList& texts = records[i];
        // A row of the wrong width stops the save at that row.
        if (texts.size() != static_cast<qsizetype>(indexes->size())) {
            error = QStringLiteral("a value for each field");
            return fail();
        }
        qsizetype room = 0;
        for (const QString& text : texts)
            room += text.size() * 3;
        // For example, "ab" reserves 6 bytes; a surrogate pair takes 2 units, thus 6 bytes of
        // room, for its 4 bytes. The buffer is bound SQLITE_STATIC and is resized only for the
        // next row, after this row's step.
        utf8.resize(static_cast<std::size_t>(room)); // at most 3 bytes a UTF-16 unit
        char* end = utf8.data();
        const records::StatementUse use(update);
        bool bound = true;
        for (std::size_t column = 0; bound && column < indexes->size(); ++column) {
            const QString& text = texts[static_cast<qsizetype>(column)];
            const FieldType type = fields_[(*indexes)[column]].type;
            const int parameter = static_cast<int>(column) + 1;
            if (type == FieldType::Text) {
                char* const start = end;
                end = records::appendUtf8(text, end);
                bound = sqlite3_bind_text(update, parameter, start, static_cast<int>(end - start),
                                          SQLITE_STATIC) == SQLITE_OK;
            } else {
                converted[column] = records::storedValue(type, text);
                bound = converted[column].bind(update, parameter);
            }
        }
        if (!bound ||
            sqlite3_bind_int64(update, static_cast<int>(indexes->size()) + 1,
                               targets[static_cast<std::size_t>(i)]) != SQLITE_OK ||
            sqlite3_step(update) != SQLITE_DONE) {
            error = records::errorOf(db());
            noteFailure(sqlite3_extended_errcode(db()));
            return fail();
        }
    }
    return true;
}

// An unknown field or an empty field list leaves no statement to run; the error is then the one
// indexesOf gave, or SQLite's.
bool RecordDatabases::Connection::appendRecord(const QStringList& fields,
                                               const QVariantList& values, QString& error)
{
    if (!host_->mayWrite(error))
        return false;
    const std::optional<std::vector<qsizetype>> indexes = indexesOf(fields, error);
    QByteArray sql = "INSERT INTO " + schema_ + ".records(";
    for (qsizetype i = 0; i < fields.size(); ++i)
        sql += (i ? ", " : "") + records::quoted(fields[i]);
    sql += ") VALUES(";
    for (qsizetype i = 0; i < fields.size(); ++i)
        sql += i ? ", ?" : "?";
    sql += ')';
    // With no indexes the statement is never prepared, so runWith is never reached with an empty
    // optional.
    sqlite3_stmt* insert = indexes && !fields.isEmpty() ? cachedFor(sql) : nullptr;
    if (!insert || !runWith(insert, *indexes, values, error)) {
        if (error.isEmpty())
            error = records::errorOf(db());
        host_->writeFailed();
        return false;
    }
    appended();
    return true;
}

bool RecordDatabases::Connection::clear(QString& error)
{
    if (!host_->mayWrite(error))
        return false;
    if (!records::execute(db(), "DELETE FROM " + schema_ + ".records", error)) {
        noteFailure(sqlite3_extended_errcode(db()));
        host_->writeFailed();
        return false;
    }
    // The table is known to be empty, so the count is set without a query.
    count_ = 0;
    return true;
}

void RecordDatabases::Host::rollbackSavepoint(std::uint64_t serial)
{
    // savepoints_ holds the serials from outermost to innermost.
    const auto found = std::find(savepoints_.begin(), savepoints_.end(), serial);
    if (found == savepoints_.end())
        return; // already undone with an outer batch
    // The savepoints inside this one go with it, as ROLLBACK TO undoes them too: from [3, 5, 7],
    // rolling back 5 leaves [3].
    savepoints_.erase(found, savepoints_.end());
    // With no batch left open, the host's failed state starts over.
    if (savepoints_.empty())
        failed_ = false;
    QString error;
    const QByteArray name = savepointName(serial);
    // ROLLBACK TO leaves the savepoint open in SQLite, so RELEASE must follow to end it.
    const bool undone =
        execute(db(), "ROLLBACK TO " + name, error) && execute(db(), "RELEASE " + name, error);
    // Never leave a transaction open that nobody will end.
    if (!undone && savepoints_.empty() && !sqlite3_get_autocommit(db()))
        std::ignore = execute(db(), "ROLLBACK", error); // nothing more to do if even this fails
    // Each connection still alive hears of the rollback; for example, a cached record count may no
    // longer hold.
    for (const std::weak_ptr<Connection>& member : members_) {
        if (const std::shared_ptr<Connection> connection = member.lock())
            connection->afterRollback();
    }
    // Only after the outermost batch is undone are the files read again.
    if (savepoints_.empty())
        settleFiles();
}

// Reads each live member's sqlite_master once more, as make does when opening it.
void RecordDatabases::Host::settleFiles()
{
    for (const std::weak_ptr<Connection>& member : members_) {
        if (const std::shared_ptr<Connection> connection = member.lock()) {
            QString ignored; // a file that cannot be read now is found out at its next use
            std::ignore =
                execute(db(), "SELECT count(*) FROM " + connection->schemaName() + ".sqlite_master",
                        ignored);
        }
    }
}

} // namespace quorvel
