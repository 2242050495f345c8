#pragma once

#include "platform/PgConnection.h"

#include <QString>
#include <chrono>

namespace quorvel {

// The program's own tables in the head office's PostgreSQL, in the schema "quorvel": the
// chain's branches, and every branch's ledger records, shifts and log entries. Every
// primary key begins with the branch, so that the tables can be spread over servers by it.
// A branch's role may add facts of its own branch only, and change or delete no row of any
// table.
class HeadOfficeSchema
{
public:
    // The version this program's tables have; each upgrade adds one.
    static constexpr int CurrentVersion = 2;

    // Brings the tables to the current version in one transaction, when they are older or
    // missing; several counters doing it at once wait for each other. An empty text when
    // the tables are ready, else why not, for the operator. The counter's sender does it at
    // each connection: the tables are made by the first counter that connects with a role
    // that may make them, the chain's owner's.
    [[nodiscard]] static QString ensure(PgConnection& connection,
                                        std::chrono::milliseconds patience,
                                        const PgConnection::Interrupted& interrupted = {});
    // Whether the tables are there at the current version, changing nothing: "测试连接" only
    // looks. An empty text when they are, else why not, for the operator.
    [[nodiscard]] static QString check(PgConnection& connection, std::chrono::milliseconds patience,
                                       const PgConnection::Interrupted& interrupted = {});
};

} // namespace quorvel
