#pragma once

#include "storage/StoredDateTime.h"
#include "storage/WriteTrouble.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

namespace quorvel {

class RecordDatabases;
class RecordRow;

// An amount of money as the ledger keeps it: a single-precision number, which counts as
// the text it shows (at most 7 significant digits).
struct StoredMoney
{
    float value = 0;

    // The amount as the field keeps it: rounded to single precision, within its range.
    [[nodiscard]] static StoredMoney of(double amount);
    // The exact decimal the amount stands for, as the ledger shows it.
    [[nodiscard]] QString text() const;

    friend bool operator==(const StoredMoney&, const StoredMoney&) = default;
};

// One finished session.
struct LedgerRecord
{
    QDateTime date;           // when the check-out was confirmed
    QString operatorName;     // the operator who took the money
    QString machine;          // the machine's label, e.g. "01号"
    StoredMoney amount;       // the amount due
    StoredMoney actualCharge; // what was charged
    QString chargeWay;        // "按金额" or "按实收"
};

// The ledger "zb.edb": one record per confirmed check-out, in the order they were booked,
// until a collection empties it. Opened while the timing table is open, it commits
// together with it (see RecordStores::bookCheckout).
class Ledger
{
public:
    explicit Ledger(RecordDatabases& databases) : databases_(databases) {}

    [[nodiscard]] static QString fileName(); // "zb.edb"

    // Opened, created, closed and declined through RecordStores.
    [[nodiscard]] bool isOpen() const;
    [[nodiscard]] bool isDeclined() const;
    [[nodiscard]] bool isWritable() const;
    // Whether its writes commit together with the timing table's.
    [[nodiscard]] bool commitsWithTiming() const;
    // A read or write found the file damaged: a record written into it might never be read
    // back, so no more are.
    [[nodiscard]] bool isDamaged() const;
    // What kept the last failed write from the file; None while nothing failed.
    [[nodiscard]] WriteTrouble trouble() const;
    [[nodiscard]] QString path() const;

    // Appends the record in one transaction. False, and nothing of it in the file, when
    // it cannot be.
    [[nodiscard]] bool append(const LedgerRecord& record);

    // One record of readAll, valid only inside the call that receives it; texts as
    // stored, in UTF-8.
    class Row
    {
    public:
        [[nodiscard]] QByteArrayView machine() const;
        [[nodiscard]] StoredMoney amount() const;
        // Nothing when it holds no date-time in the stored form; dateText() then shows it.
        [[nodiscard]] std::optional<StoredDateTime> date() const;
        [[nodiscard]] QByteArrayView dateText() const;
        [[nodiscard]] QByteArrayView operatorName() const;
        [[nodiscard]] QByteArrayView chargeWay() const;
        [[nodiscard]] StoredMoney actualCharge() const;

    private:
        friend class Ledger;
        explicit Row(const RecordRow& record) : record_(record) {}
        const RecordRow& record_;
    };

    // Hands every record to `onRecord` in booking order, in one read transaction. Fails,
    // saying why, when the ledger is not open or its file fails part way: what was handed
    // over is then not the whole ledger.
    [[nodiscard]] FileResult readAll(const std::function<void(const Row&)>& onRecord);
    [[nodiscard]] int count() const;

private:
    friend class RecordStores;
    // The record written, inside a batch the caller holds.
    [[nodiscard]] bool write(const LedgerRecord& record);

    RecordDatabases& databases_;
};

} // namespace quorvel
