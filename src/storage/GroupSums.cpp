/*
 * Makes SQL sums of money exact. The money_units function, registered per connection, turns each
 * stored amount into its count of ten-thousandths of a yuan. The column lists sum those counts,
 * count the ones that are not NULL, and also total the plain amounts. of() reads a row back,
 * taking the exact count when every row was counted and the plain total otherwise.
 */
#include "GroupSums.h"

#include "storage/RecordSqlite.h"
#include "storage/Statement.h"

#include <QString>
#include <cmath>
#include <cstdint>
#include <optional>

namespace quorvel::records {

namespace {

// A NULL amount stays NULL, so count() skips it. Any other amount is narrowed to float, the
// precision of the ledger's Single fields, before it is counted.
void moneyUnits(sqlite3_context* context, int, sqlite3_value** arguments)
{
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto amount = static_cast<float>(sqlite3_value_double(arguments[0]));
    if (const std::optional<std::int64_t> count = MoneySum::tenThousandthsOf(amount))
        sqlite3_result_int64(context, *count);
    else
        sqlite3_result_null(context);
}

// A column of counted ten-thousandths, its count of non-blank values, the plain sum, and the
// number of rows, read from four result columns.
MoneySum sumFrom(const Statement& row, int column, qint64 rows)
{
    // The layout is: column holds the summed counts, column+1 the non-NULL count, and column+2 the
    // plain total. For example, with 3 rows of which one could not be counted, counted is 2, not
    // 3, so the approximate total is used.
    const qint64 counted = row.int64(column + 1);
    if (counted == rows) {
        // A double holds every whole count of ten-thousandths up to 2^53 exactly.
        const double units = row.real(column);
        // 9e15 lies just under 2^53 (about 9.007e15), so llround returns the exact count.
        if (std::fabs(units) < 9e15)
            return MoneySum::ofTenThousandths(static_cast<std::int64_t>(std::llround(units)));
    }
    return MoneySum::approximately(row.real(column + 2));
}

} // namespace

// Column 0 is the group, 1 is count(*), 2 to 4 are the amount's sums and 5 to 7 are those of the
// actual charge.
GroupSums GroupSums::of(const Statement& row)
{
    GroupSums sums;
    sums.count = row.int64(1);
    sums.total = sumFrom(row, 2, sums.count);
    sums.actualTotal = sumFrom(row, 5, sums.count);
    return sums;
}

// SQLite's total() returns 0.0 on an empty group, where sum() would return NULL.
QByteArray GroupSums::ledgerColumns()
{
    return "count(*), total(money_units(\"金额2\")), count(money_units(\"金额2\")), "
           "total(\"金额2\"), total(money_units(\"实际收费\")), "
           "count(money_units(\"实际收费\")), total(\"实际收费\")";
}

QByteArray GroupSums::archiveColumns()
{
    return "count(*), total(\"金额万分数\"), count(\"金额万分数\"), total(\"金额2\"), "
           "total(\"实收万分数\"), count(\"实收万分数\"), total(\"实际收费\")";
}

bool GroupSums::registerMoneyUnits(sqlite3* db, QString& error)
{
    if (sqlite3_create_function_v2(db, "money_units", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                   nullptr, moneyUnits, nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    error = errorOf(db);
    return false;
}

} // namespace quorvel::records
