/*
 * Each method is one SQLite C call or a short loop of them. Failures come back as false, with the
 * connection's message put in the error text, and each run or row loop ends by resetting the
 * statement and clearing its bindings.
 */
#include "Statement.h"

#include "storage/StoredDateTime.h"

namespace quorvel::records {
namespace {

QString errorOf(sqlite3_stmt* statement)
{
    return QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(statement)));
}

} // namespace

Statement Statement::prepare(sqlite3* db, const QByteArray& sql, QString& error)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), static_cast<int>(sql.size()), &statement,
                           nullptr) != SQLITE_OK) {
        // With no connection there is no message to ask SQLite for, so a fixed text is reported.
        error = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        // sqlite3_finalize accepts a null statement, so this call does nothing when none was made.
        sqlite3_finalize(statement);
        return {};
    }
    return Statement(statement);
}

bool Statement::bind(int index, QStringView text)
{
    const QByteArray bytes = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes before this returns, since bytes is freed at
    // the end of the call.
    return sqlite3_bind_text(get(), index, bytes.constData(), static_cast<int>(bytes.size()),
                             SQLITE_TRANSIENT) == SQLITE_OK;
}

bool Statement::bind(int index, qint64 number)
{
    return sqlite3_bind_int64(get(), index, number) == SQLITE_OK;
}

bool Statement::bindBlob(int index, QByteArrayView bytes)
{
    return sqlite3_bind_blob(get(), index, bytes.data(), static_cast<int>(bytes.size()),
                             SQLITE_TRANSIENT) == SQLITE_OK;
}

// An unknown name gives index 0, which SQLite refuses.
bool Statement::bind(const char* name, QStringView text)
{
    return bind(sqlite3_bind_parameter_index(get(), name), text);
}

bool Statement::bind(const char* name, qint64 number)
{
    return bind(sqlite3_bind_parameter_index(get(), name), number);
}

bool Statement::bindBlob(const char* name, QByteArrayView bytes)
{
    return bindBlob(sqlite3_bind_parameter_index(get(), name), bytes);
}

bool Statement::bindTexts(const QStringList& texts, QString& error)
{
    for (int i = 0; i < texts.size(); ++i) {
        // Positions start at 1: texts {"a", "b"} bind "a" to ?1 and "b" to ?2.
        if (!bind(i + 1, texts[i])) {
            error = errorOf(get());
            return false;
        }
    }
    return true;
}

bool Statement::runOnce(sqlite3* db, const QByteArray& sql, const QStringList& texts,
                        QString& error)
{
    Statement statement = prepare(db, sql, error);
    return statement && statement.bindTexts(texts, error) && statement.run(error);
}

bool Statement::run(QString& error)
{
    // Only SQLITE_DONE succeeds; a statement that yields a row counts as a failure here.
    return finish(sqlite3_step(get()) == SQLITE_DONE, error);
}

bool Statement::finish(bool succeeded, QString& error)
{
    if (!succeeded)
        error = errorOf(get());
    sqlite3_reset(get());
    sqlite3_clear_bindings(get());
    return succeeded;
}

qint64 Statement::int64(int column) const
{
    return sqlite3_column_int64(get(), column);
}

double Statement::real(int column) const
{
    return sqlite3_column_double(get(), column);
}

QByteArrayView Statement::utf8(int column) const
{
    // The text pointer is fetched before sqlite3_column_bytes so that the byte count is that of
    // the UTF-8 form; a NULL column gives a null pointer and an empty view.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(get(), column));
    return text ? QByteArrayView(text, sqlite3_column_bytes(get(), column)) : QByteArrayView();
}

QString Statement::text(int column) const
{
    return QString::fromUtf8(utf8(column));
}

QByteArray Statement::blob(int column) const
{
    const void* bytes = sqlite3_column_blob(get(), column);
    // The bytes are copied into the QByteArray, so they outlive the next step; an empty blob or
    // NULL gives an empty array.
    return bytes ? QByteArray(static_cast<const char*>(bytes), sqlite3_column_bytes(get(), column))
                 : QByteArray();
}

QDateTime Statement::dateTime(int column) const
{
    return StoredDateTime::localOf(utf8(column));
}

int Statement::column(QByteArrayView name) const
{
    for (int column = 0; column < sqlite3_column_count(get()); ++column) {
        // Names match exactly, case included; with two columns of one name, the first is found.
        if (const char* found = sqlite3_column_name(get(), column); found && name == found)
            return column;
    }
    return -1;
}

} // namespace quorvel::records
