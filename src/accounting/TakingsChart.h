#pragma once

#include "storage/HistoryReports.h"

#include <QList>
#include <QStringList>

class QBarCategoryAxis;
class QBarSet;
class QChartView;
class QValueAxis;

namespace quorvel {

// "营业统计" drawn in the view: one bar of 实收 per day, week or month; or "分店": one bar
// per branch.
class TakingsChart
{
public:
    explicit TakingsChart(QChartView& view);

    // Redraws the bars for these rows of periods, named by their first days; none leaves an
    // empty chart.
    void show(const QList<TakingsRow>& takings);
    // The same for rows named as they are: a branch's name is no date to be shortened.
    void showNamed(const QList<TakingsRow>& takings);

private:
    void draw(const QList<TakingsRow>& takings, const QStringList& names);

    QBarSet* takings_;
    QBarCategoryAxis* periodAxis_;
    QValueAxis* takingsAxis_;
};

} // namespace quorvel
