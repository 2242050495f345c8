/*
 * Holds one savepoint of a connection's host, named by a nonzero serial, and ends it once: commit
 * releases it, while rollback, the destructor and a move assignment roll it back. A serial of 0
 * means nothing is held, and a moved-from batch is left so. The connection is held weakly, so once
 * it is gone every end does nothing.
 */
#include "RecordConnection.h"

#include <utility>

namespace quorvel {

RecordDatabases::Batch::Batch(std::weak_ptr<Connection> connection, std::uint64_t savepoint)
    : connection_(std::move(connection)), savepoint_(savepoint)
{}

RecordDatabases::Batch::Batch(Batch&& other) noexcept
    : connection_(std::move(other.connection_)), savepoint_(std::exchange(other.savepoint_, 0))
{}

RecordDatabases::Batch& RecordDatabases::Batch::operator=(Batch&& other) noexcept
{
    if (this != &other) {
        rollback();
        connection_ = std::move(other.connection_);
        savepoint_ = std::exchange(other.savepoint_, 0);
    }
    return *this;
}

RecordDatabases::Batch::~Batch()
{
    rollback();
}

bool RecordDatabases::Batch::commit()
{
    // The serial is cleared before anything can fail, so the destructor's rollback finds nothing
    // left even when the release fails.
    const std::uint64_t savepoint = std::exchange(savepoint_, 0);
    const std::shared_ptr<Connection> connection = connection_.lock();
    return savepoint != 0 && connection && connection->host()->releaseSavepoint(savepoint);
}

bool RecordDatabases::Batch::isActive() const
{
    return savepoint_ != 0 && !connection_.expired();
}

void RecordDatabases::Batch::rollback()
{
    const std::uint64_t savepoint = std::exchange(savepoint_, 0);
    if (const std::shared_ptr<Connection> connection = connection_.lock(); connection && savepoint)
        connection->host()->rollbackSavepoint(savepoint);
}

} // namespace quorvel
