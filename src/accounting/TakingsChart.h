#pragma once

#include "storage/History.h"

#include <QList>

class QBarCategoryAxis;
class QBarSet;
class QChartView;
class QValueAxis;

namespace quorvel {

// "营业统计" drawn in the view: one bar of 实收 per day, week or month.
class TakingsChart
{
public:
    explicit TakingsChart(QChartView& view);

    // Redraws the bars for these rows; none leaves an empty chart.
    void show(const QList<TakingsRow>& takings);

private:
    QBarSet* takings_;
    QBarCategoryAxis* periodAxis_;
    QValueAxis* takingsAxis_;
};

} // namespace quorvel
