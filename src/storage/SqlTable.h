#pragma once

// A table of the program's own in its files, its columns declared once, name and type: the
// statement that makes the table and those that write and read whole rows are made from the
// declaration, with a parameter named after each column (":number"), so that a row's values
// are bound by name and no statement repeats the columns' order. Private to storage/.

#include <QByteArray>
#include <QList>
#include <utility>

namespace quorvel::records {

// One column: its name and its type as SQL declares it, constraints included.
struct SqlColumn
{
    QByteArray name;
    QByteArray type;
};

class SqlTable
{
public:
    SqlTable(QByteArray name, QList<SqlColumn> columns)
        : name_(std::move(name)), columns_(std::move(columns))
    {}

    // The table in the file whose quoted name in the connection is `schema`.
    [[nodiscard]] QByteArray in(const QByteArray& schema) const { return schema + '.' + name_; }

    // "CREATE TABLE name(a TEXT, b INTEGER)": in the connection's main file, or in the one
    // `schema` names.
    [[nodiscard]] QByteArray create(const QByteArray& schema = {}) const;
    // The same, "CREATE TABLE IF NOT EXISTS …", for a table a file may have already.
    [[nodiscard]] QByteArray createIfMissing(const QByteArray& schema = {}) const;
    // "a, b, c": the columns in their order, those in `leftOut` left out.
    [[nodiscard]] QByteArray columns(const QList<QByteArray>& leftOut = {}) const;
    // "INSERT INTO schema.name(a, b) VALUES(:a, :b)", of the columns but those left out.
    [[nodiscard]] QByteArray insert(const QByteArray& schema,
                                    const QList<QByteArray>& leftOut = {}) const;
    // "SELECT a, b FROM schema.name", every column.
    [[nodiscard]] QByteArray select(const QByteArray& schema) const;

private:
    // "[schema.]name(a TEXT, b INTEGER)"
    [[nodiscard]] QByteArray definition(const QByteArray& schema) const;

    QByteArray name_;
    QList<SqlColumn> columns_;
};

} // namespace quorvel::records
