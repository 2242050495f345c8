#pragma once

#include "storage/AuditLog.h"
#include "storage/HistoryReports.h"
#include "storage/Outbox.h"
#include "storage/ShiftArchive.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace quorvel {

class RecordDatabases;

// The café's history "history.edb", in its parts: the audit log of every action that changed
// money (AuditLog), every ledger record a collection archived with a row per collection
// (ShiftArchive), the reports over them (HistoryReports), and the facts waiting for the head
// office of a chain (Outbox). Opened beside the ledger inside the timing file's connection,
// so that an action and its entry, and a collection's archive and deletion, reach the files
// in one commit.
//
// Not open, it takes nothing: the counter goes on, and a collection is refused.
class History
{
public:
    explicit History(RecordDatabases& databases)
        : databases_(databases), outbox_(databases), log_(databases, outbox_),
          archive_(databases, log_, outbox_), reports_(databases)
    {}
    History(const History&) = delete;
    History& operator=(const History&) = delete;

    [[nodiscard]] static QString fileName(); // "history.edb"
    // The tables and indexes of its own that a new file is made with.
    [[nodiscard]] static QList<QByteArray> tables();

    // Opened, created and closed through RecordStores.
    [[nodiscard]] bool isOpen() const;
    [[nodiscard]] bool isWritable() const;
    [[nodiscard]] QString path() const;

    [[nodiscard]] AuditLog& auditLog() { return log_; }
    [[nodiscard]] const AuditLog& auditLog() const { return log_; }
    [[nodiscard]] const HistoryReports& reports() const { return reports_; }
    // What waits for the head office of a chain; its facts go in with the records, shifts
    // and entries they tell of.
    [[nodiscard]] Outbox& outbox() { return outbox_; }
    [[nodiscard]] const Outbox& outbox() const { return outbox_; }

private:
    friend class RecordStores;
    // The writes RecordStores makes inside the batches it holds: an entry, and a
    // collection's part (see ShiftArchive).
    [[nodiscard]] bool write(const AuditEntry& entry) { return log_.write(entry); }
    [[nodiscard]] std::optional<Shift> archive(const QString& operatorName, const QDateTime& now)
    {
        return archive_.archive(operatorName, now);
    }

    RecordDatabases& databases_;
    Outbox outbox_;
    AuditLog log_;
    ShiftArchive archive_;
    HistoryReports reports_;
};

} // namespace quorvel
