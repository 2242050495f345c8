#include "FactUpload.h"

#include <algorithm>
#include <array>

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
    void add(const QString& value) { add(value.toUtf8()); }
    void addNull() { text_ += text_.isEmpty() ? "{NULL" : ",NULL"; }
    [[nodiscard]] QByteArray finished() const
    {
        return text_.isEmpty() ? QByteArray("{}") : QByteArray(text_ + "}");
    }

private:
    QByteArray text_;
};

QByteArray timeText(const QDateTime& time)
{
    return time.toString(u"yyyy-MM-dd HH:mm:ss").toLatin1();
}

// The columns of each kind of fact, in the order of its statement's arrays after the
// branch; and a way to add a fact's values to them.
struct Statement
{
    Kind kind;
    const char* sql;
    int columns;
};

const std::array<Statement, 3> Statements = {{
    {Kind::Record,
     "INSERT INTO quorvel.ledger_records (branch, id, checked_out_at, machine, amount, actual, "
     "operator, way) SELECT $1, * FROM unnest($2::uuid[], $3::timestamp[], $4::text[], "
     "$5::numeric[], $6::numeric[], $7::text[], $8::text[]) ON CONFLICT DO NOTHING",
     7},
    {Kind::Shift,
     "INSERT INTO quorvel.shifts (branch, id, number, started_at, collected_at, operator, "
     "records, total, actual) SELECT $1, * FROM unnest($2::uuid[], $3::bigint[], "
     "$4::timestamp[], $5::timestamp[], $6::text[], $7::bigint[], $8::numeric[], "
     "$9::numeric[]) ON CONFLICT DO NOTHING",
     8},
    // An entry under a number the head office holds already, written by a log cut short, is
    // not taken: the head office keeps the one it had, and the comparison at connection
    // tells the branch that its log differs from there on.
    {Kind::Entry,
     "INSERT INTO quorvel.audit_log (branch, id, number, logged_at, operator, action, machine, "
     "details, hash, previous) SELECT $1, * FROM unnest($2::uuid[], $3::bigint[], "
     "$4::timestamp[], $5::text[], $6::text[], $7::text[], $8::text[], $9::text[], "
     "$10::text[]) ON CONFLICT DO NOTHING",
     9},
}};

void addValues(QList<ArrayLiteral>& columns, const OutgoingFact& fact)
{
    int i = 0;
    const auto next = [&]() -> ArrayLiteral& { return columns[i++]; };
    next().add(fact.id);
    switch (fact.kind) {
    case Kind::Record:
        next().add(timeText(fact.time));
        next().add(fact.machine);
        next().add(fact.amount);
        next().add(fact.actual);
        next().add(fact.operatorName);
        next().add(fact.label);
        break;
    case Kind::Shift:
        next().add(QByteArray::number(fact.number));
        if (fact.since.isValid())
            next().add(timeText(fact.since));
        else
            next().addNull();
        next().add(timeText(fact.time));
        next().add(fact.operatorName);
        next().add(QByteArray::number(fact.count));
        next().add(fact.amount);
        next().add(fact.actual);
        break;
    case Kind::Entry:
        next().add(QByteArray::number(fact.number));
        next().add(timeText(fact.time));
        next().add(fact.operatorName);
        next().add(fact.label);
        next().add(fact.machine);
        next().add(fact.details);
        next().add(fact.hash);
        if (fact.previous.isEmpty())
            next().addNull(); // queued before the previous hash was kept
        else
            next().add(fact.previous);
        break;
    }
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
    for (const Statement& statement : Statements) {
        QList<ArrayLiteral> columns(statement.columns);
        bool any = false;
        for (const OutgoingFact& fact : facts) {
            if (fact.kind == statement.kind) {
                addValues(columns, fact);
                any = true;
            }
        }
        if (!any)
            continue;
        QList<std::optional<QByteArray>> parameters{branch.toUtf8()};
        for (const ArrayLiteral& column : columns)
            parameters.append(column.finished());
        if (!connection.exec(statement.sql, parameters, patience, interrupted).ok()) {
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
