#pragma once

#include "platform/MoneySum.h"
#include "storage/Outbox.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <algorithm>
#include <map>
#include <optional>

namespace quorvel {

class RecordDatabases;

// One action that changed money or what the counter holds, as the audit log keeps it.
struct AuditEntry
{
    QDateTime time;
    QString operatorName; // the operator logged in; empty before a login
    QString action;       // "上机", "下机", "换机", …
    QString machine;      // the machine's label, empty when the action has none
    QString details;      // what changed, in words; never a password or its digest

    friend bool operator==(const AuditEntry&, const AuditEntry&) = default;
};

// An entry of the log with its place in it: 1 for the first entry ever written.
struct LoggedEntry
{
    qint64 number = 0;
    AuditEntry entry;
};

// One collection: the ledger records it archived and their exact totals.
struct Shift
{
    qint64 number = 0;      // 1 for the first collection
    QDateTime from;         // the previous shift's end, or the first record's time
    QDateTime to;           // when the money was collected
    QString operatorName;   // who collected it
    qint64 recordCount = 0; // 笔数
    MoneySum total;         // 总额: the records' amounts due
    MoneySum actualTotal;   // 实收: what was charged
};

// One row of a report: a day, week or month, a machine or an operator, with its takings.
struct TakingsRow
{
    QString label; // "2026-12-14", "2026-12-14 至 2026-12-20", "2026-12", "01号", an operator
    QDate start;   // the first day of a day, week or month; invalid for the other reports
    qint64 count = 0;
    MoneySum total;
    MoneySum actualTotal;
};

enum class TakingsGrouping { Day, Week, Month };

// What the check of the log's chain found.
struct ChainCheck
{
    bool readable = true; // false: the log could not be read to its end, nothing is known
    bool intact = true;
    // When broken: the last entry whose chain still holds (0 when the first entry's does not);
    // what comes after it was changed, removed or reordered.
    qint64 lastGoodEntry = 0;
};

// A check of the chain made in steps, each going on where the one before stopped, so that a
// log of years never holds the window for seconds.
struct ChainProgress
{
    ChainCheck check;
    bool done = false;
    bool started = false;
    qint64 last = 0;                    // the newest entry checked
    QByteArray lastHash;                // its hash
    std::map<qint64, QByteArray> named; // the newest entry each collection saw, with its hash
};

// The café's history "history.edb": every ledger record a collection archived, one row per
// collection (a shift), and the audit log of every action that changed money. Opened beside
// the ledger inside the timing file's connection, so that an action and its entry, and a
// collection's archive and deletion, reach the files in one commit.
//
// Not open, it takes nothing: the counter goes on, and a collection is refused.
class History
{
public:
    explicit History(RecordDatabases& databases) : databases_(databases), outbox_(databases) {}

    [[nodiscard]] static QString fileName(); // "history.edb"
    // The tables and indexes of its own that a new file is made with.
    [[nodiscard]] static QList<QByteArray> tables();

    // Opened, created and closed through RecordStores.
    [[nodiscard]] bool isOpen() const;
    [[nodiscard]] bool isWritable() const;
    [[nodiscard]] QString path() const;

    // What waits for the head office of a chain; its facts go in with the records, shifts
    // and entries they tell of.
    [[nodiscard]] Outbox& outbox() { return outbox_; }
    [[nodiscard]] const Outbox& outbox() const { return outbox_; }

    // Appends one entry on its own commit: for an action whose change is kept outside the
    // record databases (the settings, the operator file), written once that change is.
    [[nodiscard]] bool append(const AuditEntry& entry);

    // The reports over the days `from` to `to`, both included; nothing when the file cannot
    // be read. The takings hold the records archived and those still in the ledger.
    [[nodiscard]] std::optional<QList<Shift>> shifts(QDate from, QDate to) const;
    // One row per day, week (Monday to Sunday) or month that meets the period, in order,
    // those without takings included.
    [[nodiscard]] std::optional<QList<TakingsRow>> takings(QDate from, QDate to,
                                                           TakingsGrouping grouping) const;
    // How a report names the day, week (from Monday) or month that begins at `start`.
    [[nodiscard]] static QString periodLabelOf(QDate start, TakingsGrouping grouping);
    // One row per machine, highest 实收 first.
    [[nodiscard]] std::optional<QList<TakingsRow>> takingsByMachine(QDate from, QDate to) const;
    // One row per operator, in the order of their names.
    [[nodiscard]] std::optional<QList<TakingsRow>> takingsByOperator(QDate from, QDate to) const;
    // The log's entries of the period, newest first.
    [[nodiscard]] std::optional<QList<LoggedEntry>> entries(QDate from, QDate to) const;
    // The entry with this number; nothing when the log holds none or cannot be read.
    [[nodiscard]] std::optional<LoggedEntry> entry(qint64 number) const;

    // Checks every entry's hash against its bytes and the one before it, and the newest
    // entry each collection saw against what the log still holds.
    [[nodiscard]] ChainCheck checkChain() const;
    // The same in steps: checks at most `entries` more entries, and marks the progress done
    // once the log is checked to its end, found broken, or could not be read.
    void checkChainStep(ChainProgress& progress, int entries) const;

    // What the head office of a chain compares with what it holds of this log. The hash
    // the entry `number` carries, empty when the log holds no such entry; nothing when the
    // log cannot be read.
    [[nodiscard]] std::optional<QByteArray> entryHash(qint64 number) const;
    // How many entries the log holds numbered from `from` to `to`, both included.
    [[nodiscard]] std::optional<qint64> entryCount(qint64 from, qint64 to) const;
    // The head office holds entries up to `number`: those written from now on are numbered
    // above it, so that a log cut short never gives a number twice. The entry after the
    // jump carries the hash of the entry before it, as every entry does.
    void continueNumberingAfter(qint64 number) { numberedUpTo_ = std::max(numberedUpTo_, number); }

private:
    friend class RecordStores;
    // The entry written, inside a batch the caller holds.
    [[nodiscard]] bool write(const AuditEntry& entry);
    // A collection's part in the history, inside a batch the caller holds with the ledger:
    // every ledger record copied in under a new shift, its "收帐" entry, and the shift.
    [[nodiscard]] std::optional<Shift> archive(const QString& operatorName, const QDateTime& now);

    RecordDatabases& databases_;
    Outbox outbox_;
    qint64 numberedUpTo_ = 0; // numbers the head office holds
};

} // namespace quorvel
