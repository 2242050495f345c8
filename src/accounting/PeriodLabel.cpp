/*
 * Formats a period's first day as a report label, by day, by week or by month, and writes that
 * label into each row of both kinds of report row.
 */
#include "PeriodLabel.h"

namespace quorvel {

QString PeriodLabel(QDate start, TakingsGrouping grouping)
{
    switch (grouping) {
    case TakingsGrouping::Week:
        // The end date is the start plus six days; nothing here checks that the start is a Monday.
        return start.toString(u"yyyy-MM-dd") + QStringLiteral(" 至 ") +
               start.addDays(6).toString(u"yyyy-MM-dd");
    case TakingsGrouping::Month:
        return start.toString(u"yyyy-MM");
    case TakingsGrouping::Day:
        // Day breaks out to the shared day format, which also serves any value outside the three
        // cases.
        break;
    }
    return start.toString(u"yyyy-MM-dd");
}

void LabelPeriods(QList<TakingsRow>& rows, TakingsGrouping grouping)
{
    for (TakingsRow& row : rows)
        row.label = PeriodLabel(row.start, grouping);
}

void LabelPeriods(QList<BranchTakings>& rows, TakingsGrouping grouping)
{
    for (BranchTakings& row : rows)
        row.takings.label = PeriodLabel(row.takings.start, grouping);
}

} // namespace quorvel
