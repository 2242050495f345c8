#pragma once

// Owners of bare SQLite handles, for the benchmarks that measure the floor the record
// database facility is held against.

#include "storage/RecordSqlite.h"

namespace quorvel::bench {

// The storage's own owners: one home for the deleters.
using records::Handle;
using records::Statement;

} // namespace quorvel::bench
