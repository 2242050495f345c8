#include "TakingsChart.h"

#include "accounting/PlainChart.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QGraphicsLayout>
#include <QSet>
#include <QValueAxis>
#include <algorithm>

namespace quorvel {

namespace {

// The bars' names under the chart: a day's or week's first day without its year ("11-15"),
// short enough to stand under a narrow bar, while that still names each bar once; the whole
// first day otherwise. Months keep their year. The list above names each period in full.
QStringList barNames(const QList<TakingsRow>& takings)
{
    QStringList firstDays;
    QStringList withoutYears;
    for (const TakingsRow& row : takings) {
        const QString firstDay = row.label.section(u' ', 0, 0);
        firstDays.append(firstDay);
        withoutYears.append(firstDay.size() == 10 ? firstDay.mid(5) : firstDay);
    }
    const QSet<QString> distinct(withoutYears.cbegin(), withoutYears.cend());
    return distinct.size() == withoutYears.size() ? withoutYears : firstDays;
}

} // namespace

TakingsChart::TakingsChart(QChartView& view)
    : takings_(new QBarSet(QStringLiteral("实收"))), periodAxis_(new QBarCategoryAxis),
      takingsAxis_(new QValueAxis)
{
    QChart* chart = PlainChart(view);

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
    draw(takings, barNames(takings));
}

void TakingsChart::showNamed(const QList<TakingsRow>& takings)
{
    QStringList names;
    for (const TakingsRow& row : takings)
        names.append(row.label);
    draw(takings, names);
}

void TakingsChart::draw(const QList<TakingsRow>& takings, const QStringList& names)
{
    QList<qreal> values;
    double lowest = 0;
    double highest = 0;
    for (const TakingsRow& row : takings) {
        const double taken = row.actualTotal.value();
        values.append(taken);
        lowest = std::min(lowest, taken);
        highest = std::max(highest, taken);
    }
    takings_->remove(0, takings_->count());
    takings_->append(values);
    periodAxis_->clear();
    periodAxis_->append(names);
    // A month of days leaves each bar too narrow for its name written across: upright, and
    // whole, since the chart would cut a name to the bar's width even then.
    periodAxis_->setLabelsAngle(takings.size() > 12 ? -90 : 0);
    periodAxis_->setTruncateLabels(false);
    // No takings still get an axis from 0 to 1 rather than a collapsed range.
    takingsAxis_->setRange(lowest, std::max(1.0, highest));
    takingsAxis_->applyNiceNumbers();
}

} // namespace quorvel
