#pragma once

#include <chrono>
#include <utility>

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

namespace vellicor::road {

// Measures how long the main thread is kept from its event loop: a timer
// on the main thread ticks every few milliseconds, and the time between two
// ticks beyond the interval is a stall. Keeps the longest stall overall and
// the longest since the last `takeStepLongest`, with the step it fell in.
// VELLICOR_ROAD_STALL_STACKS=<ms> also prints the main thread's stack
// during every stall longer than that, and VELLICOR_ROAD_STALL_LOG=<ms>
// each such stall's length as it ends (see StallWatch.cpp).
class StallWatch final : public QObject {
public:
    static constexpr std::chrono::milliseconds interval{5};

    // A step's longest stall on the clock, and its longest stretch of the
    // main thread's own processor time: on a shared machine the first also
    // holds the time the processor was lent to others, the second does not.
    struct Longest {
        qint64 wall = 0;
        qint64 processor = 0;
    };

    StallWatch();

    // The longest stalls since the previous call, in milliseconds.
    Longest takeStepLongest();
    qint64 longest() const { return m_longest; }
    const QString& longestStep() const { return m_longestStep; }
    void setStep(const QString& step);
    // What runs between these two (the road's own work: a screenshot) is
    // left out of the measure.
    void beginExcuse();
    void endExcuse();
    // Stops measuring (before the program ends).
    void halt() { m_timer.stop(); }

private:
    void tick();

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastTick = -1;
    qint64 m_lastProcessor = 0;
    qint64 m_longest = 0;
    Longest m_stepLongest;
    qint64 m_excused = 0;
    qint64 m_excusedProcessor = 0;
    qint64 m_excuseStart = 0;
    qint64 m_excuseProcessorStart = 0;
    QString m_step;
    QString m_longestStep;
};

} // namespace vellicor::road
