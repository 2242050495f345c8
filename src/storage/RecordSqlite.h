#pragma once

// The SQLite calls the record database facility is made of: the RAII owner of a connection
// (a statement's is Statement), and the checks a file passes before it counts as a record
// database.
// Private to storage/: nothing outside the facility includes it.

#include "storage/FieldDefinition.h"
#include "storage/Statement.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <memory>
#include <sqlite3.h>

namespace quorvel::records {

struct HandleDeleter
{
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Handle = std::unique_ptr<sqlite3, HandleDeleter>;

[[nodiscard]] QString errorOf(sqlite3* db);
// An identifier in double quotes, as SQL names a column or a schema.
[[nodiscard]] QByteArray quoted(const QString& identifier);
[[nodiscard]] QByteArray savepointName(std::uint64_t serial);
[[nodiscard]] bool execute(sqlite3* db, const QByteArray& sql, QString& error);
[[nodiscard]] Handle openHandle(const QString& path, int flags, QString& error);

// A rollback journal with an fsync of the file, its journal and the directory at every
// commit: a crash keeps either the whole old or the whole new content of a batch.
[[nodiscard]] bool applyPragmas(sqlite3* db, const QByteArray& schema, QString& error);
// Sets how many rounds of PBKDF2 the schema's key takes, before its first read; does
// nothing for 0, which keeps SQLCipher's own count.
[[nodiscard]] bool setKeyIterations(sqlite3* db, const QByteArray& schema, int iterations,
                                    QString& error);

// Field names become column names, and SQLite tells columns apart without regard to the
// case of Latin letters.
[[nodiscard]] bool validSchema(const QList<FieldDefinition>& fields);
[[nodiscard]] const char* columnType(FieldType type);

// Refuses a damaged file (see the definition for what is checked at what size).
[[nodiscard]] bool checkIntegrity(sqlite3* db, const QByteArray& schema, const QString& path,
                                  QString& error);
// Reads the schema and checks that the records table has exactly its columns, in order.
[[nodiscard]] bool readSchema(sqlite3* db, const QByteArray& schema, QList<FieldDefinition>& fields,
                              QString& error);
// Whether a change can reach the file.
[[nodiscard]] bool acceptsChanges(sqlite3* db, const QByteArray& schema);

[[nodiscard]] bool syncFile(const QString& path);
[[nodiscard]] bool renameFile(const QString& from, const QString& to);
void removeWithJournal(const QString& path);

} // namespace quorvel::records
