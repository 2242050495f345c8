#pragma once

class QChart;
class QChartView;

namespace quorvel {

// The view's own chart, made ready for a chart beside a list: no animation, thin margins,
// square corners and the legend on top. No title: the list beside says what it shows, and
// every pixel goes to the plot. The view's own, since a chart set with setChart would leave
// the first one to nobody.
[[nodiscard]] QChart* PlainChart(QChartView& view);

} // namespace quorvel
