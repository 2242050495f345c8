#include "FactUpload.h"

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

bool FactUpload::send(PgConnection& connection, const QString& branch,
                      const QList<OutgoingFact>& facts, std::chrono::milliseconds patience,
                      QString& why, const PgConnection::Interrupted& interrupted)
{
    const auto run = [&](const QByteArray& sql) {
        return connection.exec(sql, patience, interrupted).ok();
    };
    if (!run("BEGIN")) {
        why = connection.error();
        return false;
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
            // The statement ended the transaction's work; the connection may be gone.
            std::ignore = connection.isOpen() && run("ROLLBACK");
            return false;
        }
    }
    if (run("COMMIT"))
        return true;
    why = connection.error();
    return false;
}

} // namespace quorvel
