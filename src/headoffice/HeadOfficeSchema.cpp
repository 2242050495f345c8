/*
 * Keeps the head office's tables at the version this program expects. Both public calls read that
 * version first. check only reports, in the operator's words, what stands in the way. ensure, for
 * a role allowed to make tables, runs the missing upgrade scripts in one transaction, under an
 * advisory lock that every counter takes. Upgrades holds one script per step, indexed by the
 * version it starts from, and quorvel.schema_version records how far they ran. A version newer
 * than CurrentVersion stops both calls.
 */
#include "HeadOfficeSchema.h"

#include <array>
#include <optional>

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
    R"sql(
-- One entry per number of a branch's log: a log cut short at the branch and numbered again
-- cannot put a second entry under a number the head office holds. Entries sent before keep
-- their place: where a branch sent two under one number, the later ones are counted apart
-- ("twin" 1, 2, …), the trace of that cut. Each entry now comes with the hash of the entry
-- before it, so that the owner sees whether a branch's log is whole; entries sent before
-- have none.
ALTER TABLE quorvel.audit_log ADD COLUMN previous text,
    ADD COLUMN twin integer NOT NULL DEFAULT 0;
UPDATE quorvel.audit_log a SET twin = t.twin
FROM (SELECT branch, id, row_number() OVER (PARTITION BY branch, number
                                            ORDER BY logged_at, id) - 1 AS twin
      FROM quorvel.audit_log) t
WHERE t.twin > 0 AND a.branch = t.branch AND a.id = t.id;
ALTER TABLE quorvel.audit_log ADD CONSTRAINT audit_log_one_per_number
    UNIQUE (branch, number, twin);
-- A branch reads its own rows and adds its own facts, nothing else: it changes and deletes
-- no row of any table, and writes nothing into the program's own (the version, which every
-- counter of the chain reads). Tables made later are only read until a version grants
-- more. Granted here rather than by the administrator's file, which runs before the tables
-- exist; a chain without the group has its own grants.
DO $$
BEGIN
    IF to_regrole('quorvel_branches') IS NOT NULL THEN
        REVOKE ALL ON ALL TABLES IN SCHEMA quorvel FROM quorvel_branches;
        GRANT SELECT ON ALL TABLES IN SCHEMA quorvel TO quorvel_branches;
        GRANT INSERT ON quorvel.branches, quorvel.ledger_records, quorvel.shifts
            TO quorvel_branches;
        GRANT INSERT (branch, id, number, logged_at, operator, action, machine, details, hash,
                      previous) ON quorvel.audit_log TO quorvel_branches;
        ALTER DEFAULT PRIVILEGES IN SCHEMA quorvel
            REVOKE INSERT, UPDATE, DELETE, TRUNCATE, REFERENCES, TRIGGER ON TABLES
            FROM quorvel_branches;
    END IF;
END$$;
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

// Turns the failure of the last statement into the operator's text. SQLSTATE 42501, insufficient
// privilege, means this role may not make or change the tables, so the owner's role has to connect
// once.
QString refusal(const PgConnection& connection)
{
    if (connection.sqlState() == "42501")
        return QStringLiteral("总店数据库里还没有本程序的表（或表的版本较旧），而连接所用的角色"
                              "没有建表的权限。请先用总店所有者的角色连接一次，由程序建好表。"
                              "（%1）")
            .arg(connection.error());
    return QStringLiteral("不能建立总店数据库的表：%1").arg(connection.error());
}

// The version of the tables, 0 when there are none; nothing when it cannot be read.
std::optional<int> readVersion(PgConnection& connection, std::chrono::milliseconds patience,
                               const PgConnection::Interrupted& interrupted)
{
    // to_regclass gives NULL rather than an error for a missing table, so a database without the
    // program's tables answers false here instead of failing.
    PgResult found = connection.exec("SELECT to_regclass('quorvel.schema_version') IS NOT NULL",
                                     patience, interrupted);
    if (!found.ok())
        return std::nullopt;
    // PostgreSQL sends a boolean as "t" or "f" in text form. Anything but "t" means there is no
    // version table, which counts as version 0.
    if (found.text(0, 0) != u"t")
        return 0;
    // coalesce turns an empty schema_version into 0, the same as having no table, so ensure then
    // starts from the first script. max takes the highest row should there be several.
    PgResult version = connection.exec("SELECT coalesce(max(version), 0) FROM "
                                       "quorvel.schema_version",
                                       patience, interrupted);
    if (!version.ok())
        return std::nullopt;
    // Qt's toInt gives 0 for a text it cannot read.
    return version.text(0, 0).toInt();
}

QString unreadableVersion(const PgConnection& connection)
{
    return QStringLiteral("不能读取总店数据库的版本：%1").arg(connection.error());
}

QString newerVersion(int version)
{
    return QStringLiteral("总店数据库的版本（%1）比本程序的（%2）新，请升级本程序。")
        .arg(version)
        .arg(HeadOfficeSchema::CurrentVersion);
}

} // namespace

// Read-only: this begins no transaction and writes nothing, so it works for a role with any
// rights. An empty text means the tables are at CurrentVersion. For example, version 1 against a
// higher CurrentVersion gives the old-version message naming both numbers.
QString HeadOfficeSchema::check(PgConnection& connection, std::chrono::milliseconds patience,
                                const PgConnection::Interrupted& interrupted)
{
    const std::optional<int> version = readVersion(connection, patience, interrupted);
    if (!version)
        return unreadableVersion(connection);
    if (*version == CurrentVersion)
        return {};
    if (*version > CurrentVersion)
        return newerVersion(*version);
    if (*version == 0)
        return QStringLiteral("总店数据库里还没有本程序的表。表由用总店所有者的角色连接的柜台"
                              "建立：请先让它连接一次。");
    return QStringLiteral("总店数据库里本程序的表是旧版本（%1），本程序要求版本%2。表由用总店"
                          "所有者的角色连接的柜台升级：请先让它连接一次。")
        .arg(*version)
        .arg(CurrentVersion);
}

// Reads the version as check does, then makes or upgrades the tables when they are missing or
// older. An empty text means they are at CurrentVersion, committed when anything had to run.
QString HeadOfficeSchema::ensure(PgConnection& connection, std::chrono::milliseconds patience,
                                 const PgConnection::Interrupted& interrupted)
{
    // The common case reads the version and changes nothing, so that a role without the
    // right to make tables gets on as long as they are made.
    std::optional<int> version = readVersion(connection, patience, interrupted);
    if (!version)
        return unreadableVersion(connection);
    if (*version == CurrentVersion)
        return {};
    if (*version > CurrentVersion)
        return newerVersion(*version);

    const auto run = [&](const QByteArray& sql) {
        return connection.exec(sql, patience, interrupted).ok();
    };
    // SET LOCAL and the transaction-scoped advisory lock both last until COMMIT or ROLLBACK. The
    // lock is therefore held through every script and freed when the transaction ends, so two
    // counters starting together run the upgrades one after the other.
    if (!run("BEGIN") || !run(LockTimeout) || !run(UpgradeLock))
        return refusal(connection);
    // Another counter may have made them while this one waited for the lock.
    version = readVersion(connection, patience, interrupted);
    // The ROLLBACK also frees the advisory lock for the next counter.
    if (!version) {
        const QString why = refusal(connection);
        std::ignore = run("ROLLBACK");
        return why;
    }
    // A counter that waited behind another finds CurrentVersion here and commits a transaction
    // that changed nothing.
    bool done = *version == CurrentVersion;
    if (!done) {
        // Only version 0 needs the schema and the version table. IF NOT EXISTS also covers a
        // version table that is present but empty. Because of &&, no later script runs once a
        // statement has failed.
        done = (*version > 0 ||
                (run(CreateSchema) && run("CREATE TABLE IF NOT EXISTS quorvel.schema_version "
                                          "(version integer NOT NULL)"))) &&
               [&] {
                   // Entry k takes the tables from version k to k+1. Starting from version 1, the
                   // loop runs Upgrades[1] through Upgrades[CurrentVersion − 1]; starting from 0,
                   // it begins with the script that makes version 1.
                   for (int next = *version; next < CurrentVersion; ++next) {
                       if (!run(Upgrades[static_cast<size_t>(next)]))
                           return false;
                   }
                   // Deleting and then inserting leaves exactly one row, the new version, whatever
                   // rows were there before.
                   return run("DELETE FROM quorvel.schema_version") &&
                          run("INSERT INTO quorvel.schema_version VALUES (" +
                              QByteArray::number(CurrentVersion) + ")");
               }();
    }
    // A failed step leaves the transaction aborted. The ROLLBACK undoes every script run so far,
    // so the tables stay at the version that was read and are never left part-way.
    if (!done) {
        const QString why = refusal(connection);
        std::ignore = run("ROLLBACK");
        return why;
    }
    // Other sessions see the upgraded tables only from this commit on.
    if (!run("COMMIT"))
        return refusal(connection);
    return {};
}

} // namespace quorvel
