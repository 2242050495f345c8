#include "TakingsChart.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QGraphicsLayout>
#include <QValueAxis>
#include <algorithm>

namespace quorvel {

TakingsChart::TakingsChart(QChartView& view)
    : takings_(new QBarSet(QStringLiteral("实收"))), periodAxis_(new QBarCategoryAxis),
      takingsAxis_(new QValueAxis)
{
    // The view's own chart, as the ledger's hour chart does; the list above says what it
    // shows.
    QChart* chart = view.chart();
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setMargins(QMargins(2, 2, 2, 2));
    chart->setBackgroundRoundness(0);
    chart->legend()->setAlignment(Qt::AlignTop);
    chart->layout()->setContentsMargins(0, 0, 0, 0);

    auto* bars = new QBarSeries;
    bars->append(takings_);
    chart->addSeries(bars);
    takingsAxis_->setTitleText(QStringLiteral("元"));
    takingsAxis_->setLabelFormat(QStringLiteral("%g"));
    chart->addAxis(periodAxis_, Qt::AlignBottom);
    chart->addAxis(takingsAxis_, Qt::AlignLeft);
    bars->attachAxis(periodAxis_);
    bars->attachAxis(takingsAxis_);
    view.setRenderHint(QPainter::Antialiasing);
}

void TakingsChart::show(const QList<TakingsRow>& takings)
{
    QList<qreal> values;
    QStringList periods;
    double lowest = 0;
    double highest = 0;
    for (const TakingsRow& row : takings) {
        const double taken = row.actualTotal.value();
        values.append(taken);
        periods.append(row.label);
        lowest = std::min(lowest, taken);
        highest = std::max(highest, taken);
    }
    takings_->remove(0, takings_->count());
    takings_->append(values);
    periodAxis_->clear();
    periodAxis_->append(periods);
    // No takings still get an axis from 0 to 1 rather than a collapsed range.
    takingsAxis_->setRange(lowest, std::max(1.0, highest));
    takingsAxis_->applyNiceNumbers();
}

} // namespace quorvel
