#pragma once

#include <QRandomGenerator>
#include <QTest>
#include <QtGlobal>

namespace quorvel::test {

// The seed of a crash test's random kill times, printed at the start of the run and again
// when it fails. QUORVEL_CRASH_SEED gives a printed seed back, so that a failed run is
// replayed with the same kills; without it each run draws a seed of its own.
class CrashSeed
{
public:
    CrashSeed()
    {
        if (qEnvironmentVariableIsSet(Variable)) {
            valid_ = false;
            value_ = qEnvironmentVariable(Variable).toUInt(&valid_);
        } else {
            value_ = QRandomGenerator::global()->generate();
        }
        if (valid_)
            qInfo("random seed %u (%s=%u replays this run)", value_, Variable, value_);
        else
            qWarning("%s holds no seed: %s", Variable, qPrintable(qEnvironmentVariable(Variable)));
    }
    ~CrashSeed()
    {
        if (valid_ && QTest::currentTestFailed())
            qInfo("replay this run with %s=%u", Variable, value_);
    }
    CrashSeed(const CrashSeed&) = delete;
    CrashSeed& operator=(const CrashSeed&) = delete;

    // False when QUORVEL_CRASH_SEED is set to something that is not a seed.
    [[nodiscard]] bool valid() const { return valid_; }
    [[nodiscard]] quint32 value() const { return value_; }

private:
    static constexpr const char* Variable = "QUORVEL_CRASH_SEED";
    quint32 value_ = 0;
    bool valid_ = true;
};

} // namespace quorvel::test
