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

    StallWatch();

    // The longest stall since the previous call, in milliseconds.
    qint64 takeStepLongest();
    qint64 longest() const { return m_longest; }
    const QString& longestStep() const { return m_longestStep; }
    void setStep(const QString& step);
    // Leaves `milliseconds` of the current stretch out of the measure: the
    // road's own work (a screenshot) is not the program's.
    void excuse(qint64 milliseconds) { m_excused += milliseconds; }
    // Stops measuring (before the program ends).
    void halt() { m_timer.stop(); }

private:
    void tick();

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastTick = -1;
    qint64 m_longest = 0;
    qint64 m_stepLongest = 0;
    qint64 m_excused = 0;
    QString m_step;
    QString m_longestStep;
};

} // namespace vellicor::road
