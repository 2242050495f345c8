/*
 * Draws the hourly summary with Qt Charts. The constructor builds the bar set, the line series and
 * the three axes once and attaches them, and the chart then owns them. show() swaps in new data
 * and resets both value ranges, keeping the members only as handles for those updates.
 */
#include "HourlyChart.h"

#include "accounting/HourlySummaryList.h"
#include "accounting/PlainChart.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QGraphicsLayout>
#include <QLineSeries>
#include <QValueAxis>
#include <algorithm>

namespace quorvel {

HourlyChart::HourlyChart(QChartView& view)
    : takings_(new QBarSet(QStringLiteral("实际金额"))), counts_(new QLineSeries),
      takingsAxis_(new QValueAxis), countAxis_(new QValueAxis)
{
    QChart* chart = PlainChart(view);

    auto* bars = new QBarSeries;
    bars->append(takings_);
    chart->addSeries(bars);
    counts_->setName(QStringLiteral("数目"));
    counts_->setPointsVisible(true);
    chart->addSeries(counts_);

    // Category labels "0" to HourCount-1. A line series on a category axis places x as the
    // category index, so the point for hour h sits over bar h.
    QStringList hours;
    for (int hour = 0; hour < HourlySummaryList::HourCount; ++hour)
        hours.append(QString::number(hour));
    auto* hourAxis = new QBarCategoryAxis;
    hourAxis->append(hours);
    takingsAxis_->setTitleText(QStringLiteral("元"));
    // Small takings get ticks such as 0.2; "%g" shows them as they are.
    takingsAxis_->setLabelFormat(QStringLiteral("%g"));
    countAxis_->setTitleText(QStringLiteral("数目"));
    countAxis_->setLabelFormat(QStringLiteral("%.0f"));
    chart->addAxis(hourAxis, Qt::AlignBottom);
    chart->addAxis(takingsAxis_, Qt::AlignLeft);
    chart->addAxis(countAxis_, Qt::AlignRight);
    bars->attachAxis(hourAxis);
    bars->attachAxis(takingsAxis_);
    counts_->attachAxis(hourAxis);
    counts_->attachAxis(countAxis_);

    view.setRenderHint(QPainter::Antialiasing);
}

void HourlyChart::show(const HourlySummaryList& summary)
{
    QList<qreal> takings;
    QList<QPointF> counts;
    // The takings range starts at 0, so the axis always includes zero; a negative hour stretches
    // it below.
    double lowestTakings = 0;
    double highestTakings = 0;
    double highestCount = 0;
    for (int hour = 0; hour < HourlySummaryList::HourCount; ++hour) {
        const HourlySummaryList::Figures& figures = summary.hour(hour);
        const double taken = figures.actualCharge.value();
        const auto count = static_cast<double>(figures.count);
        takings.append(taken);
        counts.append(QPointF(hour, count));
        lowestTakings = std::min(lowestTakings, taken);
        highestTakings = std::max(highestTakings, taken);
        highestCount = std::max(highestCount, count);
    }
    // Every old bar is removed before the new values go in, so the set never holds more than
    // HourCount values.
    takings_->remove(0, takings_->count());
    takings_->append(takings);
    counts_->replace(counts);
    // An empty ledger still gets axes from 0 to 1 rather than a collapsed range.
    takingsAxis_->setRange(lowestTakings, std::max(1.0, highestTakings));
    takingsAxis_->applyNiceNumbers();
    // Counts are whole: the ticks go in whole steps of 1, 2 or 5 times a power of ten, so
    // that no two ticks round to the same label.
    const double step = wholeTickStep(highestCount / (CountTicks - 1));
    countAxis_->setTickCount(CountTicks);
    countAxis_->setRange(0, step * (CountTicks - 1));
}

// Tries 1, 2, 5 at each power of ten from 1 upward and returns the first at least atLeast.
// Anything up to 1, zero or negative, returns 1.
double HourlyChart::wholeTickStep(double atLeast)
{
    for (double power = 1;; power *= 10) {
        for (const double factor : {1.0, 2.0, 5.0}) {
            if (factor * power >= atLeast)
                return factor * power;
        }
    }
}

} // namespace quorvel
