#pragma once

#include "platform/PgConnection.h"
#include "storage/Outbox.h"

#include <QList>
#include <QString>
#include <chrono>

namespace quorvel {

// Puts a batch of facts into the head office's tables in one transaction: all of them, or
// none. A fact the head office has already (sent before a crash kept this side from noting
// it) is left as it is, so that sending again never counts a fact twice.
class FactUpload
{
public:
    // The branch's row, once per connection: the owner's report lists every branch. False
    // with `why` when it cannot be added.
    [[nodiscard]] static bool registerBranch(PgConnection& connection, const QString& branch,
                                             std::chrono::milliseconds patience, QString& why,
                                             const PgConnection::Interrupted& interrupted = {});

    // True once the head office committed the batch; false with `why` when it did not.
    [[nodiscard]] static bool send(PgConnection& connection, const QString& branch,
                                   const QList<OutgoingFact>& facts,
                                   std::chrono::milliseconds patience, QString& why,
                                   const PgConnection::Interrupted& interrupted = {});
};

} // namespace quorvel
