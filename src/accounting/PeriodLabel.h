#pragma once

#include "headoffice/BranchReport.h"
#include "storage/HistoryReports.h"

#include <QDate>
#include <QList>
#include <QString>

namespace quorvel {

// How the reports name the day, week (from Monday) or month that begins at `start`:
// "2026-12-14", "2026-12-14 至 2026-12-20", "2026-12".
[[nodiscard]] QString PeriodLabel(QDate start, TakingsGrouping grouping);

// Each row of a report by period labelled with its period, as the café's own reports and
// the report over every branch name them alike.
void LabelPeriods(QList<TakingsRow>& rows, TakingsGrouping grouping);
void LabelPeriods(QList<BranchTakings>& rows, TakingsGrouping grouping);

} // namespace quorvel
