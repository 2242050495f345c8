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
    // What came of a batch.
    enum class Result {
        Committed, // every fact is in the head office
        // Refused for what the facts hold: by the server, its connection still good, or by
        // the counter, for a text the head office cannot hold. Sending it again changes
        // nothing; a part of it may go through.
        Refused,
        Failed, // the network, the server or the role's rights: to be tried again later
    };

    // The branch's row, once per connection: the owner's report lists every branch. False
    // with `why` when it cannot be added.
    [[nodiscard]] static bool registerBranch(PgConnection& connection, const QString& branch,
                                             std::chrono::milliseconds patience, QString& why,
                                             const PgConnection::Interrupted& interrupted = {});

    // Committed once the head office committed the batch; else nothing of it, and `why`.
    [[nodiscard]] static Result send(PgConnection& connection, const QString& branch,
                                     const QList<OutgoingFact>& facts,
                                     std::chrono::milliseconds patience, QString& why,
                                     const PgConnection::Interrupted& interrupted = {});
};

} // namespace quorvel
