#pragma once

// Owners of bare SQLite handles, for the benchmarks that measure the floor the record
// database facility is held against.

#include <memory>
#include <sqlite3.h>

namespace quorvel::bench {

struct HandleDeleter
{
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementDeleter
{
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Handle = std::unique_ptr<sqlite3, HandleDeleter>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

} // namespace quorvel::bench
