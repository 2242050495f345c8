-- The head office of a chain of cafés: the database roles, least privilege each.
--
-- Run once as a PostgreSQL superuser, in the chain's database:
--     sudo -u postgres createdb quorvel
--     sudo -u postgres psql -d quorvel -v ON_ERROR_STOP=1 -f head-office.sql
-- then give each login role its password (\password 东门店 in psql) and write it into the
-- ~/.pgpass of the account that runs the counter (mode 0600), never into mine.ini.
--
-- The program makes and upgrades its own tables in the schema "quorvel" the first time the
-- owner's role connects (the counter of the head café; 测试连接 in the settings only looks
-- at them). Branch roles cannot make tables: connect as the owner once before the branches
-- do, and again after installing a program that upgrades them.

-- The chain's owner: owns the schema and the program's tables, and so reads every branch
-- (the row rules below do not bind a table's owner). The report "分店" needs this role.
CREATE ROLE quorvel_owner LOGIN;
CREATE SCHEMA quorvel AUTHORIZATION quorvel_owner;

-- Every branch: a group that may read the program's tables and add its own facts (ledger
-- records, shifts, log entries, and its row among the branches), never change or delete a
-- row, and never write into the program's own table (the version every counter reads).
-- The tables' row rules let a branch see and add only rows whose column "branch" is the
-- name of the role it logged in with. The program grants the adding itself, on its tables
-- of facts, when it makes or upgrades them; a table it makes is otherwise only read.
CREATE ROLE quorvel_branches NOLOGIN;
GRANT USAGE ON SCHEMA quorvel TO quorvel_branches;
ALTER DEFAULT PRIVILEGES FOR ROLE quorvel_owner IN SCHEMA quorvel
    GRANT SELECT ON TABLES TO quorvel_branches;
-- The same for tables the owner has made already, when this file is run again later.
GRANT SELECT ON ALL TABLES IN SCHEMA quorvel TO quorvel_branches;

-- One login role per branch, named exactly as its counter's "分店" setting in mine.ini.
-- Repeat for each branch:
CREATE ROLE "东门店" LOGIN IN ROLE quorvel_branches;
CREATE ROLE "西门店" LOGIN IN ROLE quorvel_branches;

-- Connections from the branches should come over TLS: in postgresql.conf set ssl = on with
-- the server's certificate and key, and in pg_hba.conf accept them with
--     hostssl  quorvel  +quorvel_branches  0.0.0.0/0  scram-sha-256
--     hostssl  quorvel  quorvel_owner      0.0.0.0/0  scram-sha-256
-- The counters check the server's certificate (sslmode=verify-full) unless their connection
-- string says otherwise: give them the certificate of the authority that signed it, in
-- ~/.postgresql/root.crt or with sslrootcert= in the connection string.
