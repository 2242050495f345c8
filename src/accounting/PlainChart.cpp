/*
 * Prepares the chart that a QChartView already owns for a compact display, and returns it for the
 * caller to fill.
 */
#include "PlainChart.h"

#include <QChart>
#include <QChartView>
#include <QGraphicsLayout>
#include <QLegend>

namespace quorvel {

QChart* PlainChart(QChartView& view)
{
    QChart* chart = view.chart();
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setMargins(QMargins(2, 2, 2, 2));
    chart->setBackgroundRoundness(0);
    chart->legend()->setAlignment(Qt::AlignTop);
    // The layout's own margins are cleared as well, so the chart margins of 2 are the only padding
    // left.
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    return chart;
}

} // namespace quorvel
