#include "StallWatch.h"

#include <algorithm>

namespace vellicor::road {

StallWatch::StallWatch() {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(interval);
    connect(&m_timer, &QTimer::timeout, this, &StallWatch::tick);
    m_clock.start();
    m_timer.start();
}

qint64 StallWatch::takeStepLongest() {
    // A stall still under way counts towards the step it began in.
    tick();
    return std::exchange(m_stepLongest, 0);
}

void StallWatch::tick() {
    const qint64 now = m_clock.elapsed();
    if (m_lastTick >= 0) {
        const qint64 stall = std::max<qint64>(0, now - m_lastTick - interval.count() - m_excused);
        m_stepLongest = std::max(m_stepLongest, stall);
        if (stall > m_longest) {
            m_longest = stall;
            m_longestStep = m_step;
        }
    }
    m_lastTick = now;
    m_excused = 0;
}

} // namespace vellicor::road
