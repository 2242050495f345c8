#include "FactUpload.h"

#include "storage/StoredDateTime.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace quorvel {

namespace {

using Kind = OutgoingFact::Kind;

// One column of a batch as a PostgreSQL array literal: every element in double quotes
// with " and \ escaped, NULL for a missing one.
class ArrayLiteral
{
public:
    void add(const QByteArray& value)
    {
        text_ += text_.isEmpty() ? "{\"" : ",\"";
        for (const char c : value) {
            if (c == '"' || c == '\\')
                text_ += '\\';
            text_ += c;
        }
        text_ += '"';
    }
    void addNull() { text_ += text_.isEmpty() ? "{NULL" : ",NULL"; }
    [[nodiscard]] QByteArray finished() const
    {
        return text_.isEmpty() ? QByteArray("{}") : QByteArray(text_ + "}");
    }

private:
    QByteArray text_;
};

// A column of a head office table that facts of one kind fill: its name and type there, and
// what a fact puts in it (nothing for NULL).
struct Column
{
    const char* name;
    const char* type;
    std::optional<QByteArray> (*value)(const OutgoingFact& fact);
};

// A head office table and its columns after the branch, each declared once: the statement
// and the arrays it takes are made from the declaration.
struct Table
{
    Kind kind;
    const char* name;
    std::vector<Column> columns;

    // All the kind's facts of a batch in one statement: $1 the branch, then an array a
    // column. A fact the head office holds already is left as it is.
    [[nodiscard]] QByteArray sql() const
    {
        QByteArray names = "branch";
        QByteArray arrays;
        int parameter = 2;
        for (const Column& column : columns) {
            names += QByteArray(", ") + column.name;
            arrays += (arrays.isEmpty() ? "$" : ", $") + QByteArray::number(parameter++) +
                      "::" + column.type + "[]";
        }
        return "INSERT INTO quorvel." + QByteArray(name) + " (" + names + ") SELECT $1, * FROM " +
               "unnest(" + arrays + ") ON CONFLICT DO NOTHING";
    }
};

std::optional<QByteArray> timeOf(const QDateTime& time)
{
    return StoredDateTime::textOf(time).toLatin1();
}

const std::array<Table, 3>& tables()
{
    using Value = std::optional<QByteArray>;
    using Fact = const OutgoingFact&;
    static const std::array<Table, 3> all = {{
        {Kind::Record,
         "ledger_records",
         {{"id", "uuid", [](Fact fact) -> Value { return fact.id; }},
          {"checked_out_at", "timestamp", [](Fact fact) -> Value { return timeOf(fact.time); }},
          {"machine", "text", [](Fact fact) -> Value { return fact.machine.toUtf8(); }},
          {"amount", "numeric", [](Fact fact) -> Value { return fact.amount.toUtf8(); }},
          {"actual", "numeric", [](Fact fact) -> Value { return fact.actual.toUtf8(); }},
          {"operator", "text", [](Fact fact) -> Value { return fact.operatorName.toUtf8(); }},
          {"way", "text", [](Fact fact) -> Value { return fact.label.toUtf8(); }}}},
        {Kind::Shift,
         "shifts",
         {{"id", "uuid", [](Fact fact) -> Value { return fact.id; }},
          {"number", "bigint", [](Fact fact) -> Value { return QByteArray::number(fact.number); }},
          {"started_at", "timestamp",
           [](Fact fact) -> Value {
               return fact.since.isValid() ? timeOf(fact.since) : std::nullopt;
           }},
          {"collected_at", "timestamp", [](Fact fact) -> Value { return timeOf(fact.time); }},
          {"operator", "text", [](Fact fact) -> Value { return fact.operatorName.toUtf8(); }},
          {"records", "bigint", [](Fact fact) -> Value { return QByteArray::number(fact.count); }},
          {"total", "numeric", [](Fact fact) -> Value { return fact.amount.toUtf8(); }},
          {"actual", "numeric", [](Fact fact) -> Value { return fact.actual.toUtf8(); }}}},
        // An entry under a number the head office holds already, written by a log cut short,
        // is not taken: the head office keeps the one it had, and the comparison at
        // connection tells the branch that its log differs from there on.
        {Kind::Entry,
         "audit_log",
         {{"id", "uuid", [](Fact fact) -> Value { return fact.id; }},
          {"number", "bigint", [](Fact fact) -> Value { return QByteArray::number(fact.number); }},
          {"logged_at", "timestamp", [](Fact fact) -> Value { return timeOf(fact.time); }},
          {"operator", "text", [](Fact fact) -> Value { return fact.operatorName.toUtf8(); }},
          {"action", "text", [](Fact fact) -> Value { return fact.label.toUtf8(); }},
          {"machine", "text", [](Fact fact) -> Value { return fact.machine.toUtf8(); }},
          {"details", "text", [](Fact fact) -> Value { return fact.details.toUtf8(); }},
          {"hash", "text", [](Fact fact) -> Value { return fact.hash; }},
          // Nothing for an entry queued before the previous hash was kept.
          {"previous", "text",
           [](Fact fact) -> Value {
               return fact.previous.isEmpty() ? std::nullopt : Value(fact.previous);
           }}}},
    }};
    return all;
}

// Why the head office cannot take one of the fact's texts as it is, empty when it can. Its
// text type never holds U+0000, and libpq takes each parameter as a C string: a U+0000
// would end the whole array there. A lone half of a surrogate pair has no UTF-8 at all.
QString unsendable(const OutgoingFact& fact)
{
    const QString label =
        fact.kind == Kind::Entry ? QStringLiteral("操作") : QStringLiteral("收费方式");
    const std::array<std::pair<QString, const QString*>, 6> texts = {{
        {QStringLiteral("机器"), &fact.machine},
        {QStringLiteral("操作员"), &fact.operatorName},
        {QStringLiteral("金额"), &fact.amount},
        {QStringLiteral("实收"), &fact.actual},
        {label, &fact.label},
        {QStringLiteral("内容"), &fact.details},
    }};
    for (const auto& [name, text] : texts) {
        if (text->contains(QChar(u'\0')))
            return QStringLiteral("“%1”里有空字符（U+0000），总店的数据库不能保存这样的文字，"
                                  "这条数据没有发送。")
                .arg(name);
        if (!text->isValidUtf16())
            return QStringLiteral("“%1”里有不成对的代理字符，总店的数据库不能保存这样的文字，"
                                  "这条数据没有发送。")
                .arg(name);
    }
    if (fact.id.contains('\0') || fact.hash.contains('\0'))
        return QStringLiteral("数据的编号里有空字符（U+0000），这条数据没有发送。");
    return {};
}

// Classes of SQL states that come from the server, the network or the role rather than
// from what the facts hold: the same facts go through once these are mended.
constexpr std::array<const char*, 13> NotTheData = {
    "08", // connection
    "0A", // a feature this server lacks
    "25", // transaction state: a server that only reads
    "28", // authorization
    "3D", // the database
    "3F", // the schema
    "40", // deadlock, serialization: tried again
    "42", // the tables as made, and the role's rights (42501)
    "53", // resources: a full disk, memory
    "55", // a lock not to be had, an object in use
    "57", // cancelled, or the server stopping
    "58", // the server's system
    "XX", // the server's own fault
};

// Whether the failed statement was refused for what the facts hold: the server answered it
// with an error of the data (classes 22 and 23 among them, and an owner's trigger's own),
// and the connection is still good.
bool refusedForData(const PgConnection& connection)
{
    const QByteArray& state = connection.sqlState();
    if (!connection.isOpen() || state.size() != 5)
        return false;
    return std::none_of(NotTheData.cbegin(), NotTheData.cend(),
                        [&](const char* stateClass) { return state.startsWith(stateClass); });
}

} // namespace

bool FactUpload::registerBranch(PgConnection& connection, const QString& branch,
                                std::chrono::milliseconds patience, QString& why,
                                const PgConnection::Interrupted& interrupted)
{
    if (connection
            .exec("INSERT INTO quorvel.branches (branch) VALUES ($1) ON CONFLICT DO NOTHING",
                  {branch.toUtf8()}, patience, interrupted)
            .ok())
        return true;
    why = connection.sqlState() == "42501"
              ? QStringLiteral("总店拒绝了分店“%1”：连接所用的角色不是这个分店的。（%2）")
                    .arg(branch, connection.error())
              : connection.error();
    return false;
}

FactUpload::Result FactUpload::send(PgConnection& connection, const QString& branch,
                                    const QList<OutgoingFact>& facts,
                                    std::chrono::milliseconds patience, QString& why,
                                    const PgConnection::Interrupted& interrupted)
{
    for (const OutgoingFact& fact : facts) {
        if (QString problem = unsendable(fact); !problem.isEmpty()) {
            why = std::move(problem);
            return Result::Refused;
        }
    }
    const auto run = [&](const QByteArray& sql) {
        return connection.exec(sql, patience, interrupted).ok();
    };
    if (!run("BEGIN")) {
        why = connection.error();
        return Result::Failed;
    }
    for (const Table& table : tables()) {
        std::vector<ArrayLiteral> columns(table.columns.size());
        bool any = false;
        for (const OutgoingFact& fact : facts) {
            if (fact.kind != table.kind)
                continue;
            any = true;
            for (std::size_t i = 0; i < columns.size(); ++i) {
                if (const std::optional<QByteArray> value = table.columns[i].value(fact))
                    columns[i].add(*value);
                else
                    columns[i].addNull();
            }
        }
        if (!any)
            continue;
        QList<std::optional<QByteArray>> parameters{branch.toUtf8()};
        for (const ArrayLiteral& column : columns)
            parameters.append(column.finished());
        if (!connection.exec(table.sql(), parameters, patience, interrupted).ok()) {
            why = connection.sqlState() == "42501"
                      ? QStringLiteral("总店拒绝了本店的数据：%1").arg(connection.error())
                      : connection.error();
            const Result result = refusedForData(connection) ? Result::Refused : Result::Failed;
            // The statement ended the transaction's work; the connection may be gone.
            std::ignore = connection.isOpen() && run("ROLLBACK");
            return result;
        }
    }
    if (run("COMMIT"))
        return Result::Committed;
    // A constraint checked at the end of the transaction refuses the facts only then; a
    // failed COMMIT ends the transaction either way.
    why = connection.error();
    return refusedForData(connection) ? Result::Refused : Result::Failed;
}

} // namespace quorvel
