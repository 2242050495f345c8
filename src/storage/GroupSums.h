#pragma once

// The sums of ledger records, archived or not, that the reports and a collection make in
// SQL, and how they are read back exactly. Private to storage/.

#include "platform/MoneySum.h"

#include <QByteArray>
#include <QtGlobal>
#include <sqlite3.h>

class QString;

namespace quorvel::records {

class Statement;

// What SQL sums of a report give for one group: the count, and each amount as its exact
// count of ten-thousandths when every amount in it could be counted, else as a double.
struct GroupSums
{
    qint64 count = 0;
    MoneySum total;
    MoneySum actualTotal;

    void add(const GroupSums& other)
    {
        count += other.count;
        total.add(other.total);
        actualTotal.add(other.actualTotal);
    }

    // The sums from a row whose first column names the group and whose next columns are
    // those of ledgerColumns() or archiveColumns().
    [[nodiscard]] static GroupSums of(const Statement& row);

    // The sum columns over ledger records, whose amounts are counted by money_units: the
    // connection has it registered (registerMoneyUnits).
    [[nodiscard]] static QByteArray ledgerColumns();
    // The same over archived records, which keep the counts they were archived with.
    [[nodiscard]] static QByteArray archiveColumns();

    // money_units(amount) on the connection: the amount's count of ten-thousandths of a yuan
    // as the ledger shows it, NULL for none or for an amount that cannot be counted exactly.
    [[nodiscard]] static bool registerMoneyUnits(sqlite3* db, QString& error);
};

} // namespace quorvel::records
