#pragma once

// The owner of the SQLite connections behind RecordDatabases: a Host is one connection,
// a Connection one database file inside it with its schema and statements.
// Private to storage/: only the facility's own files include it.

#include "storage/RecordDatabases.h"
#include "storage/RecordSqlite.h"

#include <QHash>
#include <map>
#include <vector>

namespace quorvel {

// One SQLite connection: the file it opened and the files attached to it. Batches are
// savepoints of the connection, so one batch reaches all its files; SQLite commits a
// transaction that changed several of them through a super-journal, whole or not at all.
class RecordDatabases::Host
{
public:
    explicit Host(records::Handle handle) : handle_(std::move(handle)) {}

    [[nodiscard]] sqlite3* db() const { return handle_.get(); }
    [[nodiscard]] bool inBatch() const { return !savepoints_.empty(); }

    // Whether a write may run now. Inside a batch it may not once a write of the batch
    // has failed, nor once SQLite has rolled the transaction back by itself (it does so on
    // a full disk or an I/O error): the write would then commit on its own, outside the
    // batch it belongs to.
    [[nodiscard]] bool mayWrite(QString& error)
    {
        if (!inBatch())
            return true;
        if (!failed_ && sqlite3_get_autocommit(db()))
            failed_ = true; // the transaction is gone; nothing of the batch may commit
        if (failed_)
            error = QStringLiteral("an earlier write of the batch failed");
        return !failed_;
    }
    // What SQLite answered to the first write that failed since the outermost batch began
    // (or to the last one outside a batch), so that the file's trouble can be named.
    void noteFailure(int resultCode)
    {
        if (resultCode != SQLITE_OK && (failureCode_ == SQLITE_OK || !inBatch()))
            failureCode_ = resultCode;
    }
    [[nodiscard]] int failureCode() const { return failureCode_; }

    // A write inside a batch failed: the batch and those around it roll back.
    void writeFailed()
    {
        if (inBatch())
            failed_ = true;
    }

    void join(const std::shared_ptr<Connection>& member) { members_.push_back(member); }

    [[nodiscard]] std::uint64_t beginSavepoint(QString& error)
    {
        if (savepoints_.empty())
            failureCode_ = SQLITE_OK;
        const std::uint64_t serial = ++savepointSerial_;
        if (!records::execute(db(), "SAVEPOINT " + records::savepointName(serial), error))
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
        // A batch commits only when every write in it succeeded and its transaction is
        // still the one it began in.
        if (!mayWrite(error)) {
            rollbackSavepoint(serial);
            return false;
        }
        if (!records::execute(db(), "RELEASE " + records::savepointName(serial), error)) {
            noteFailure(sqlite3_extended_errcode(db()));
            rollbackSavepoint(serial);
            return false;
        }
        savepoints_.erase(found, savepoints_.end());
        return true;
    }

    void rollbackSavepoint(std::uint64_t serial);

private:
    // Reads each file of the connection once. A write that failed on a full disk or an I/O
    // error can leave a file's journal behind, for the next reader to play back; reading
    // now plays it back and removes it, so that no journal outlives the batch.
    void settleFiles();

    // Declared first so that it closes after everything that uses it.
    records::Handle handle_;
    std::vector<std::weak_ptr<Connection>> members_;
    std::vector<std::uint64_t> savepoints_;
    std::uint64_t savepointSerial_ = 0;
    // A write of the open batches failed, or their transaction was lost; cleared when the
    // outermost batch ends.
    bool failed_ = false;
    int failureCode_ = SQLITE_OK;
};

// One open database file with its schema and its cached statements, inside a connection of
// its own or attached to another database's.
class RecordDatabases::Connection
{
public:
    Connection(std::shared_ptr<Host> host, QByteArray schema, QString path, QString alias,
               bool writable, QList<FieldDefinition> fields)
        : host_(std::move(host)), schema_(std::move(schema)), path_(std::move(path)),
          alias_(std::move(alias)), writable_(writable), fields_(std::move(fields))
    {
        for (qsizetype i = 0; i < fields_.size(); ++i)
            fieldIndex_.insert(fields_[i].name, i);
    }

    // With `keyIterations` above 0 the pass phrase's key takes that many rounds.
    static std::shared_ptr<Connection> open(const QString& path, const QString& alias,
                                            const QByteArray& passPhrase, int keyIterations,
                                            QString& error);

    // Attaches the file to the host's connection under the alias.
    static std::shared_ptr<Connection> attach(const std::shared_ptr<Host>& host,
                                              const QString& path, const QString& alias,
                                              const QByteArray& passPhrase, int keyIterations,
                                              QString& error);

    // Finishes the opening on the host: the first read shows whether the pass phrase fits
    // (it also rolls back a batch that a crash interrupted), then the schema is checked.
    static std::shared_ptr<Connection> make(const std::shared_ptr<Host>& host,
                                            const QByteArray& schema, const QString& path,
                                            const QString& alias, QString& error);

    // Finalises the statements and, for an attached file, detaches it from its host.
    void close();

    [[nodiscard]] sqlite3* db() const { return host_->db(); }
    [[nodiscard]] const std::shared_ptr<Host>& host() const { return host_; }
    [[nodiscard]] bool attached() const { return schema_ != "\"main\""; }
    // The file's quoted name in its connection: "main", or its alias when attached.
    [[nodiscard]] const QByteArray& schemaName() const { return schema_; }
    [[nodiscard]] const QString& path() const { return path_; }
    [[nodiscard]] const QString& alias() const { return alias_; }
    [[nodiscard]] bool writable() const { return writable_; }
    [[nodiscard]] bool inBatch() const { return host_->inBatch(); }
    [[nodiscard]] bool damaged() const { return damaged_; }
    // Remembers what SQLite's last answer on the connection reported as failed: damage
    // for the file, the code for the connection's batch.
    void noteFailure(int resultCode)
    {
        const int primary = resultCode & 0xff;
        if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)
            damaged_ = true;
        host_->noteFailure(resultCode);
    }
    // Counted when first asked and kept in step with appends and clears, so that opening
    // never walks the whole table.
    [[nodiscard]] int recordCount();

    [[nodiscard]] bool writeRecords(const QStringList& fields, const QList<QStringList>& records,
                                    QString& error);
    [[nodiscard]] bool appendRecord(const QStringList& fields, const QVariantList& values,
                                    QString& error);

    [[nodiscard]] bool clear(QString& error);

    // After a rollback the count is asked again.
    void afterRollback() { count_.reset(); }

private:
    // Counts an appended record.
    void appended()
    {
        if (count_)
            ++*count_;
    }

    // The fields' positions, or nothing when one is unknown.
    [[nodiscard]] std::optional<std::vector<qsizetype>> indexesOf(const QStringList& fields,
                                                                  QString& error) const;
    // Binds each value, converted to its field's type, from parameter 1 on, and runs the
    // statement once.
    [[nodiscard]] bool runWith(sqlite3_stmt* statement, const std::vector<qsizetype>& indexes,
                               const QVariantList& values, QString& error);
    // A statement made once per list of fields and kept.
    sqlite3_stmt* cachedFor(const QByteArray& sql);

    // Declared first so that the connection closes after every statement below is finalised.
    std::shared_ptr<Host> host_;
    QByteArray schema_; // quoted: "main", or the alias of an attached file
    QString path_;
    QString alias_;
    bool writable_;
    QList<FieldDefinition> fields_;
    QHash<QString, qsizetype> fieldIndex_;
    std::map<QByteArray, records::Statement> wholeRecordStatements_;
    std::optional<int> count_;
    bool damaged_ = false;
};

} // namespace quorvel
