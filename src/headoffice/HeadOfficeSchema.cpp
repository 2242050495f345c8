#include "HeadOfficeSchema.h"

#include <array>

namespace quorvel {

namespace {

// The SQL that takes the tables from one version to the next: the first entry makes
// version 1 out of nothing.
const std::array<const char*, HeadOfficeSchema::CurrentVersion> Upgrades = {
    R"sql(
CREATE TABLE quorvel.branches (
    branch text PRIMARY KEY,
    joined_at timestamptz NOT NULL DEFAULT now()
);
CREATE TABLE quorvel.ledger_records (
    branch text NOT NULL,
    id uuid NOT NULL,
    checked_out_at timestamp NOT NULL,
    machine text NOT NULL,
    amount numeric NOT NULL,
    actual numeric NOT NULL,
    operator text NOT NULL,
    way text NOT NULL,
    PRIMARY KEY (branch, id)
);
-- The report over every branch reads a period's records by time and sums two columns: an
-- index holding all it reads spares it the table.
CREATE INDEX ledger_records_by_time ON quorvel.ledger_records (checked_out_at)
    INCLUDE (branch, amount, actual);
CREATE TABLE quorvel.shifts (
    branch text NOT NULL,
    id uuid NOT NULL,
    number bigint NOT NULL,
    started_at timestamp,
    collected_at timestamp NOT NULL,
    operator text NOT NULL,
    records bigint NOT NULL,
    total numeric NOT NULL,
    actual numeric NOT NULL,
    PRIMARY KEY (branch, id)
);
CREATE TABLE quorvel.audit_log (
    branch text NOT NULL,
    id uuid NOT NULL,
    number bigint NOT NULL,
    logged_at timestamp NOT NULL,
    operator text NOT NULL,
    action text NOT NULL,
    machine text NOT NULL,
    details text NOT NULL,
    hash text NOT NULL,
    PRIMARY KEY (branch, id)
);
-- A branch logs in with a role named after it: it sees and adds its own rows only. The
-- tables' owner, the chain's owner, is not bound by these rules and reads every branch.
ALTER TABLE quorvel.branches ENABLE ROW LEVEL SECURITY;
ALTER TABLE quorvel.ledger_records ENABLE ROW LEVEL SECURITY;
ALTER TABLE quorvel.shifts ENABLE ROW LEVEL SECURITY;
ALTER TABLE quorvel.audit_log ENABLE ROW LEVEL SECURITY;
CREATE POLICY own_branch_reads ON quorvel.branches FOR SELECT USING (branch = current_user);
CREATE POLICY own_branch_adds ON quorvel.branches FOR INSERT WITH CHECK (branch = current_user);
CREATE POLICY own_branch_reads ON quorvel.ledger_records FOR SELECT USING (branch = current_user);
CREATE POLICY own_branch_adds ON quorvel.ledger_records FOR INSERT WITH CHECK (branch = current_user);
CREATE POLICY own_branch_reads ON quorvel.shifts FOR SELECT USING (branch = current_user);
CREATE POLICY own_branch_adds ON quorvel.shifts FOR INSERT WITH CHECK (branch = current_user);
CREATE POLICY own_branch_reads ON quorvel.audit_log FOR SELECT USING (branch = current_user);
CREATE POLICY own_branch_adds ON quorvel.audit_log FOR INSERT WITH CHECK (branch = current_user);
)sql",
};

// The schema is made only where it is missing: the chain's administrator usually makes it
// for the owner's role, which then needs no right to make schemas in the database.
constexpr char CreateSchema[] = "DO $$BEGIN IF to_regnamespace('quorvel') IS NULL THEN "
                                "CREATE SCHEMA quorvel; END IF; END$$";
// How long a counter waits for another one that is making the tables.
constexpr char LockTimeout[] = "SET LOCAL lock_timeout = '30s'";
// Any number: it names the lock the counters take while they make or upgrade the tables.
constexpr char UpgradeLock[] = "SELECT pg_advisory_xact_lock(7426150)";

QString refusal(const PgConnection& connection)
{
    if (connection.sqlState() == "42501")
        return QStringLiteral("总店数据库里还没有本程序的表（或表的版本较旧），而连接所用的角色"
                              "没有建表的权限。请先用总店所有者的角色连接一次，由程序建好表。"
                              "（%1）")
            .arg(connection.error());
    return QStringLiteral("不能建立总店数据库的表：%1").arg(connection.error());
}

} // namespace

QString HeadOfficeSchema::ensure(PgConnection& connection, std::chrono::milliseconds patience,
                                 const PgConnection::Interrupted& interrupted)
{
    // The common case reads the version and changes nothing, so that a role without the
    // right to make tables gets on as long as they are made.
    const auto readVersion = [&]() -> std::optional<int> {
        PgResult found = connection.exec("SELECT to_regclass('quorvel.schema_version') IS NOT NULL",
                                         patience, interrupted);
        if (!found.ok())
            return std::nullopt;
        if (found.text(0, 0) != u"t")
            return 0;
        PgResult version = connection.exec("SELECT coalesce(max(version), 0) FROM "
                                           "quorvel.schema_version",
                                           patience, interrupted);
        if (!version.ok())
            return std::nullopt;
        return version.text(0, 0).toInt();
    };
    std::optional<int> version = readVersion();
    if (!version)
        return QStringLiteral("不能读取总店数据库的版本：%1").arg(connection.error());
    if (*version == CurrentVersion)
        return {};
    if (*version > CurrentVersion)
        return QStringLiteral("总店数据库的版本（%1）比本程序的（%2）新，请升级本程序。")
            .arg(*version)
            .arg(CurrentVersion);

    const auto run = [&](const QByteArray& sql) {
        return connection.exec(sql, patience, interrupted).ok();
    };
    if (!run("BEGIN") || !run(LockTimeout) || !run(UpgradeLock))
        return refusal(connection);
    // Another counter may have made them while this one waited for the lock.
    version = readVersion();
    if (!version) {
        const QString why = refusal(connection);
        std::ignore = run("ROLLBACK");
        return why;
    }
    bool done = *version == CurrentVersion;
    if (!done) {
        done = (*version > 0 ||
                (run(CreateSchema) && run("CREATE TABLE IF NOT EXISTS quorvel.schema_version "
                                          "(version integer NOT NULL)"))) &&
               [&] {
                   for (int next = *version; next < CurrentVersion; ++next) {
                       if (!run(Upgrades[static_cast<size_t>(next)]))
                           return false;
                   }
                   return run("DELETE FROM quorvel.schema_version") &&
                          run("INSERT INTO quorvel.schema_version VALUES (" +
                              QByteArray::number(CurrentVersion) + ")");
               }();
    }
    if (!done) {
        const QString why = refusal(connection);
        std::ignore = run("ROLLBACK");
        return why;
    }
    if (!run("COMMIT"))
        return refusal(connection);
    return {};
}

} // namespace quorvel
