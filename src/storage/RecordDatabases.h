#pragma once

#include "storage/FieldDefinition.h"
#include "storage/RecordRow.h"
#include "storage/WriteTrouble.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

struct sqlite3;

namespace quorvel {

class PreparedDatabaseKeys;

// The program's record databases, open under their aliases ("bak", "zb", "history"), each
// named by its alias in every operation: nothing depends on what an earlier operation
// touched. Created once by the typed stores and only the user-interface thread uses it.
//
// Each database is an SQLCipher file holding a `fields` table (the schema) and a `records`
// table with one column per field, in record order by rowid.
//
// Every operation is harmless when the database it names is not open: it does nothing,
// returns false, an empty value or 0.
class RecordDatabases
{
    class Connection;
    class Host;

public:
    // A group of writes to one database that reaches its file whole or not at all.
    // Destroying a batch that was not committed rolls its writes back (appended and cleared
    // records included). Batches nest: an inner batch commits into the outer one, which
    // alone reaches the file. Nested batches end in the reverse order of their start.
    // A batch of a database that has been closed meanwhile does nothing.
    class Batch
    {
    public:
        Batch() = default;
        Batch(Batch&& other) noexcept;
        Batch& operator=(Batch&& other) noexcept;
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        ~Batch();

        // False when the batch had no database or its writes could not be committed; they
        // are rolled back then.
        [[nodiscard]] bool commit();
        [[nodiscard]] bool isActive() const;

    private:
        friend class RecordDatabases;
        Batch(std::weak_ptr<Connection> connection, std::uint64_t savepoint);
        void rollback();

        std::weak_ptr<Connection> connection_;
        std::uint64_t savepoint_ = 0; // 0: ended or never started
    };

    // `keyIterations` sets how many rounds of PBKDF2 turn a pass phrase into a file's key;
    // 0 keeps SQLCipher's own count, which the program's files use. A file opens only with
    // the count it was made with: a smaller one is for files that tests make and read.
    explicit RecordDatabases(int keyIterations = 0);
    ~RecordDatabases();
    RecordDatabases(const RecordDatabases&) = delete;
    RecordDatabases& operator=(const RecordDatabases&) = delete;

    // Creates an empty database file with the fields, in order, and leaves it closed; with a
    // pass phrase the file is protected from its first byte, without one it is plain.
    // Fails when the file already exists (it is left as it was): a caller that replaces a
    // file moves or deletes it first. The file appears whole or not at all.
    // `moreTables` are SQL statements run in the same transaction, for a store that keeps
    // tables of its own beside the records (see runSql).
    [[nodiscard]] bool CreateDatabase(const QString& path, const QList<FieldDefinition>& fields,
                                      const std::optional<QByteArray>& passPhrase = std::nullopt,
                                      const QList<QByteArray>& moreTables = {});

    // Opens an existing file under the alias; a database already open under the alias is
    // closed first. An absent or empty pass phrase opens an unprotected file. Fails when the
    // file is missing, damaged, not a record database or the pass phrase does not fit.
    //
    // With `commitsWith` naming an open database, the file is opened inside that database's
    // connection: a batch started on either then reaches both files in one commit, whole
    // or not at all, whatever happens to the process. Closing that database closes this
    // one too.
    [[nodiscard]] bool OpenDatabase(const QString& path, const QString& alias,
                                    const std::optional<QByteArray>& passPhrase,
                                    const QString& commitsWith = {});

    // Starts deriving the key of the existing file at `path` on a worker thread, so that
    // the next OpenDatabase of that file with this pass phrase spends no time on it. Opening
    // works the same without it; a key that no longer fits (the file was replaced) is not
    // used.
    void prepareKey(const QString& path, const QByteArray& passPhrase);
    // Whether every key prepared is derived, so that opening its file waits for nothing.
    [[nodiscard]] bool preparedKeysReady() const;

    // Closes the database open under the alias, freeing it, and those opened inside its
    // connection; uncommitted batches are rolled back.
    void CloseDatabase(const QString& alias);
    void CloseAllDatabases();

    // ---- Records ----

    [[nodiscard]] int RecordCount(const QString& alias) const;
    // Deletes every record.
    [[nodiscard]] bool ClearRecords(const QString& alias);
    // Writes `records` over the database's records in record order, each a text per named
    // field, one statement per record; records the file lacks are appended. Records beyond
    // them are left as they are. A text into a number or date-time field is read as one
    // (0, or no date, when it is none). False at the first write that fails.
    [[nodiscard]] bool writeRecords(const QString& alias, const QStringList& fields,
                                    const QList<QStringList>& records);
    // Appends one record with a value per named field in one statement, each converted to
    // its field's type: a number into a text field becomes plain decimal text; a text into a
    // number field is read as a number (0 when it is none); a number field keeps the value
    // rounded to single precision; a date-time keeps whole seconds of local time. An invalid
    // QVariant leaves the field blank. Text longer than the field's width is kept whole.
    [[nodiscard]] bool appendRecord(const QString& alias, const QStringList& fields,
                                    const QVariantList& values);

    // One record of a bulk read (see RecordRow.h).
    using RecordRow = quorvel::RecordRow;

    // Hands every record to `onRecord`, in record order, with the named fields (all fields,
    // in field order, when `fields` is empty). Returning false from `onRecord` stops the
    // read. It is one prepared statement, so one read transaction: the records handed over
    // are one consistent state of the file. `onRecord` must not use the databases meanwhile.
    //
    // False when the database is not open, a field is unknown, or the file could not be
    // read to its end; what was handed over before that is then not the whole table.
    [[nodiscard]] bool readAllRecords(const QString& alias, const QStringList& fields,
                                      const std::function<bool(const RecordRow&)>& onRecord);

    // Starts a batch on the database's connection; without the database the batch is
    // inactive and its commit fails. Batches nest across databases that commit together.
    [[nodiscard]] Batch startBatch(const QString& alias);

    [[nodiscard]] bool isDatabaseOpen(const QString& alias) const;
    // The operator chose to go on without the database under the alias: work that would
    // be saved there stays in memory, as chosen. Opening a database under the alias ends
    // the choice. A database that is not open and was not declined has failed, and what
    // should reach it is refused.
    void declineDatabase(const QString& alias);
    [[nodiscard]] bool isDatabaseDeclined(const QString& alias) const;
    // Whether a read or write found the file of the database open under the alias damaged.
    // Records written into it might never be read back.
    [[nodiscard]] bool isDatabaseDamaged(const QString& alias) const;
    // False when the database is not open or its file cannot take a change (a read-only
    // file, a folder that refuses the journal): found out when it is opened.
    [[nodiscard]] bool isDatabaseWritable(const QString& alias) const;
    // What kept the last failed write or commit on the connection of the database open
    // under the alias from reaching the files: that of its outermost batch, or, outside
    // batches, of the last write. None while nothing failed; NotOpen when none is open.
    [[nodiscard]] WriteTrouble troubleOf(const QString& alias) const;
    // Whether a batch reaches both databases in one commit.
    [[nodiscard]] bool commitTogether(const QString& alias, const QString& otherAlias) const;
    // The file of the database open under the alias, empty when none is.
    [[nodiscard]] QString databasePath(const QString& alias) const;
    // Why the last operation that failed did so (never holds a pass phrase).
    [[nodiscard]] QString lastError() const { return lastError_; }
    // The last failed open or creation of `path`, with lastError() as its detail: the
    // trouble is told by SQLite's own words for it, since the handle that failed is gone.
    [[nodiscard]] FileResult failedAt(const QString& path) const;

    // ---- SQL of a store's own (storage's stores only) ----

    // Runs `work` on the SQLite connection of the database open under the alias, with the
    // quoted name the file has in it ("main" or the alias), for a store whose file keeps
    // tables of its own. A `work` that fails sets `error`; inside a batch its failure ends
    // the batch as a failed write of the facility does, and damage is remembered. Writes
    // are refused once an earlier write of the batch failed.
    using SqlWork = std::function<bool(sqlite3* db, const QByteArray& schema, QString& error)>;
    [[nodiscard]] bool runSql(const QString& alias, const SqlWork& work);
    // The quoted name the file open under the alias has in its connection: "main", or the
    // alias when attached; empty when none is open.
    [[nodiscard]] QByteArray sqlSchema(const QString& alias) const;
    // The same for reading: no batch is needed, and none is ended.
    [[nodiscard]] bool readSql(const QString& alias, const SqlWork& work) const;

private:
    bool fail(const QString& error);
    // The database open under the alias; sets the error when none is.
    [[nodiscard]] std::shared_ptr<Connection> find(const QString& alias) const;

    int keyIterations_;
    std::unique_ptr<PreparedDatabaseKeys> preparedKeys_;
    std::map<QString, std::shared_ptr<Connection>> databases_;
    std::set<QString> declined_;
    mutable QString lastError_;
};

} // namespace quorvel
