#pragma once

class QBarSet;
class QChartView;
class QLineSeries;
class QValueAxis;

namespace quorvel {

class HourlySummaryList;

// The hour summary drawn in the view: a bar per hour for "实际金额" against the left axis,
// and the number of records as a line against the right one, since a count and a sum of
// money share no scale.
class HourlyChart
{
public:
    explicit HourlyChart(QChartView& view);

    // Redraws the 24 hours from the summary as it stands.
    void show(const HourlySummaryList& summary);

    // The smallest of 1, 2, 5, 10, 20, 50… that is at least `atLeast`.
    [[nodiscard]] static double wholeTickStep(double atLeast);

private:
    static constexpr int CountTicks = 6;

    QBarSet* takings_;
    QLineSeries* counts_;
    QValueAxis* takingsAxis_;
    QValueAxis* countAxis_;
};

} // namespace quorvel
