#pragma once

// How a benchmark holds its figure against a floor measured in the same run: the time of a
// benchmark is ours, the counters give the floor and the ratio, the label whether the goals
// are met.

#include <QByteArray>
#include <benchmark/benchmark.h>
#include <chrono>
#include <functional>
#include <string>

namespace quorvel::bench {

using Clock = std::chrono::steady_clock;

// What a benchmark measured: the time of ours and of the floor, round by round.
class AgainstFloor
{
public:
    AgainstFloor(benchmark::State& state, double maxRatio, double maxSeconds = 0)
        : state_(state), maxRatio_(maxRatio), maxSeconds_(maxSeconds)
    {}

    // Times one round of each, the floor first; false, and the benchmark ended with an
    // error, when either fails.
    [[nodiscard]] bool round(const std::function<bool()>& ours, const std::function<bool()>& floor)
    {
        const Clock::time_point start = Clock::now();
        if (!floor()) {
            state_.SkipWithError("the floor failed");
            return false;
        }
        const Clock::time_point middle = Clock::now();
        if (!ours()) {
            state_.SkipWithError("ours failed");
            return false;
        }
        const Clock::time_point end = Clock::now();
        add(std::chrono::duration<double>(end - middle).count(),
            std::chrono::duration<double>(middle - start).count());
        return true;
    }

    // One round whose times were taken by the caller.
    void add(double ours, double floor)
    {
        state_.SetIterationTime(ours);
        ours_ += ours;
        floor_ += floor;
    }

    // The counters and the label: the floor per round, the ratio, and the goals met.
    ~AgainstFloor()
    {
        if (state_.error_occurred() || floor_ <= 0)
            return;
        const double rounds = static_cast<double>(state_.iterations());
        const double ratio = ours_ / floor_;
        state_.counters["floor_ms"] = floor_ / rounds * 1000;
        state_.counters["ratio"] = ratio;
        std::string label = "goal <= " + QByteArray::number(maxRatio_).toStdString() +
                            " x: " + (ratio <= maxRatio_ ? "met" : "NOT met");
        if (maxSeconds_ > 0)
            label += ", <= " + QByteArray::number(maxSeconds_).toStdString() +
                     " s: " + (ours_ / rounds <= maxSeconds_ ? "met" : "NOT met");
        state_.SetLabel(label);
    }
    AgainstFloor(const AgainstFloor&) = delete;
    AgainstFloor& operator=(const AgainstFloor&) = delete;

private:
    benchmark::State& state_;
    const double maxRatio_;
    const double maxSeconds_;
    double ours_ = 0;
    double floor_ = 0;
};

} // namespace quorvel::bench
