#pragma once

#include "State/StateTimer.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include <QObject>
#include <qcoro/qcorotask.h>

namespace vellicor {

class StateTimers;

// Keeps the dashboard's progress figures fresh while a run is busy: checks
// at once, refreshes when busy, waits two seconds after the refresh has
// ended, and checks again. Restarting drops the running pass (a refresh
// still under way ends unheard) and begins a new one at once; destroying
// the loop stops it. Main thread only.
class ProgressRefreshLoop final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds interval{2000};

    ProgressRefreshLoop(StateTimers& timers, std::function<bool()> isBusy,
                        std::function<QCoro::Task<>()> refresh, QObject* parent = nullptr);

    // Begins a new pass now, ending the one before.
    void restart();
    void stop();
    bool isRunning() const { return m_running; }

private:
    void check(std::uint64_t generation);
    QCoro::Task<> refreshThenWait(std::uint64_t generation);
    void waitForNext(std::uint64_t generation);

    StateTimers& m_timers;
    std::function<bool()> m_isBusy;
    std::function<QCoro::Task<>()> m_refresh;
    std::unique_ptr<StateTimer> m_timer;
    std::uint64_t m_generation = 0;
    bool m_running = false;
};

} // namespace vellicor
