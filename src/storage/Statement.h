#pragma once

// An SQLite statement and what storage does with one: prepare it, bind its parameters by
// position or by name, run it or step through its rows, read the columns of a row. The one
// home of these loops for every SQL of storage's own. Private to storage/.

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <sqlite3.h>
#include <utility>

namespace quorvel::records {

class Statement
{
public:
    Statement() = default;
    // Takes over a statement prepared elsewhere; finalised with this.
    explicit Statement(sqlite3_stmt* statement) : statement_(statement) {}

    // The statement of `sql` on the connection; empty, with SQLite's word in `error`, when
    // it does not prepare.
    [[nodiscard]] static Statement prepare(sqlite3* db, const QByteArray& sql, QString& error);

    // A statement of the SQL a store runs now and then, not worth keeping prepared: prepared,
    // the texts bound to ?1, ?2, …, and run once, or its rows handed to `onRow`.
    [[nodiscard]] static bool runOnce(sqlite3* db, const QByteArray& sql, const QStringList& texts,
                                      QString& error);
    template <typename OnRow>
    [[nodiscard]] static bool query(sqlite3* db, const QByteArray& sql, const QStringList& texts,
                                    QString& error, OnRow onRow)
    {
        Statement statement = prepare(db, sql, error);
        return statement && statement.bindTexts(texts, error) &&
               statement.forEachRow(error, std::move(onRow));
    }

    [[nodiscard]] sqlite3_stmt* get() const { return statement_.get(); }
    explicit operator bool() const { return statement_ != nullptr; }
    // Finalises the statement, which releases what it holds of its connection.
    void finalize() { statement_.reset(); }

    // Binding, by the parameter's position (from 1) or its name as the SQL writes it
    // (":number"). False when SQLite refuses: an unknown parameter is refused too.
    [[nodiscard]] bool bind(int index, QStringView text);
    [[nodiscard]] bool bind(int index, qint64 number);
    [[nodiscard]] bool bindBlob(int index, QByteArrayView bytes);
    [[nodiscard]] bool bind(const char* name, QStringView text);
    [[nodiscard]] bool bind(const char* name, qint64 number);
    [[nodiscard]] bool bindBlob(const char* name, QByteArrayView bytes);
    // Each text to its position, from ?1 on; SQLite's word in `error` when one is refused.
    [[nodiscard]] bool bindTexts(const QStringList& texts, QString& error);

    // Runs a statement that gives no rows. Either way the statement is then reset and its
    // bindings cleared, so that it holds no lock and can be bound and run again.
    [[nodiscard]] bool run(QString& error);
    // Steps through the rows, handing this statement, on each row, to `onRow`; as run, it
    // is reset at the end. False, with SQLite's word, when a step fails.
    template <typename OnRow> [[nodiscard]] bool forEachRow(QString& error, OnRow onRow)
    {
        int rc;
        while ((rc = sqlite3_step(get())) == SQLITE_ROW)
            onRow(*this);
        return finish(rc == SQLITE_DONE, error);
    }

    // The columns of the current row.
    [[nodiscard]] qint64 int64(int column) const;
    [[nodiscard]] double real(int column) const;
    // A text as stored, in UTF-8, empty for NULL; valid until the next step.
    [[nodiscard]] QByteArrayView utf8(int column) const;
    [[nodiscard]] QString text(int column) const;
    [[nodiscard]] QByteArray blob(int column) const;
    // A date-time as storage keeps it (see StoredDateTime); invalid for NULL or empty.
    [[nodiscard]] QDateTime dateTime(int column) const;
    // Where the result's column of that name stands; -1 when it has none.
    [[nodiscard]] int column(QByteArrayView name) const;

private:
    // Resets the statement after its last step; sets `error` unless it went well.
    [[nodiscard]] bool finish(bool succeeded, QString& error);

    struct Finalizer
    {
        void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
    };
    std::unique_ptr<sqlite3_stmt, Finalizer> statement_;
};

// Resets a statement when a read or write is done with it, so that a statement kept for
// reuse holds no lock on the file between calls.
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

} // namespace quorvel::records
