#include "StallWatch.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

#include <execinfo.h>
#include <pthread.h>
#include <unistd.h>

namespace vellicor::road {

namespace {

// With VELLICOR_ROAD_STALL_STACKS=<ms> set, a watcher thread prints the main
// thread's stack (to standard error) when it has not ticked for longer than
// that, and every 20 ms while the stall lasts: where a stall comes from, for
// the one chasing it. Off by default.
std::atomic<long long> lastTickNanoseconds{0};
pthread_t watchedThread;
void* sampledFrames[128];
std::atomic<int> sampledFrameCount{-1};
// The step under way, for the printed stacks (written by the main thread
// between steps; a torn read only garbles a diagnostic line).
char stepName[64] = "";
// VELLICOR_ROAD_STALL_LOG=<ms>: every stall longer than that, as measured.
const long long stretchLogLimit = [] {
    const char* limit = std::getenv("VELLICOR_ROAD_STALL_LOG");
    return limit ? std::atoll(limit) : -1LL;
}();

// The calling thread's processor time.
qint64 threadProcessorMilliseconds() {
    timespec used{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    return used.tv_sec * 1000LL + used.tv_nsec / 1'000'000LL;
}

long long monotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

void sampleStack(int) {
    sampledFrameCount.store(backtrace(sampledFrames, 128));
}

void startStallSampler() {
    const char* limit = std::getenv("VELLICOR_ROAD_STALL_STACKS");
    if (limit == nullptr) {
        return;
    }
    const long long threshold = std::atoll(limit) * 1'000'000LL;
    watchedThread = pthread_self();
    // The first call loads the unwinder; never inside the signal handler.
    backtrace(sampledFrames, 2);
    std::signal(SIGPROF, sampleStack);
    lastTickNanoseconds = monotonicNanoseconds();
    std::thread([threshold] {
        long long sampledTick = 0;
        long long sampledAt = 0;
        for (;;) {
            usleep(5'000);
            const long long tick = lastTickNanoseconds.load();
            const long long now = monotonicNanoseconds();
            const long long stalled = now - tick;
            // Once as a stall passes the threshold, then every 20 ms of it.
            if (stalled <= threshold || (tick == sampledTick && now - sampledAt < 20'000'000LL)) {
                continue;
            }
            sampledTick = tick;
            sampledAt = now;
            sampledFrameCount = -1;
            pthread_kill(watchedThread, SIGPROF);
            for (int wait = 0; wait < 100 && sampledFrameCount.load() < 0; ++wait) {
                usleep(1'000);
            }
            std::fprintf(stderr, "STALL %lld ms in %s at %lld\n", stalled / 1'000'000, stepName,
                         tick / 1'000'000);
            backtrace_symbols_fd(sampledFrames, std::max(0, sampledFrameCount.load()), STDERR_FILENO);
        }
    }).detach();
}

} // namespace

StallWatch::StallWatch() {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(interval);
    connect(&m_timer, &QTimer::timeout, this, &StallWatch::tick);
    m_clock.start();
    m_timer.start();
    startStallSampler();
}

void StallWatch::setStep(const QString& step) {
    m_step = step;
    qstrncpy(stepName, step.toUtf8().constData(), sizeof stepName);
}

StallWatch::Longest StallWatch::takeStepLongest() {
    // A stall still under way counts towards the step it began in.
    tick();
    return std::exchange(m_stepLongest, Longest{});
}

void StallWatch::beginExcuse() {
    m_excuseStart = m_clock.elapsed();
    m_excuseProcessorStart = threadProcessorMilliseconds();
}

void StallWatch::endExcuse() {
    m_excused += m_clock.elapsed() - m_excuseStart;
    m_excusedProcessor += threadProcessorMilliseconds() - m_excuseProcessorStart;
}

void StallWatch::tick() {
    const qint64 now = m_clock.elapsed();
    const qint64 processor = threadProcessorMilliseconds();
    if (m_lastTick >= 0) {
        const qint64 stall = std::max<qint64>(0, now - m_lastTick - interval.count() - m_excused);
        const qint64 busy = std::max<qint64>(0, processor - m_lastProcessor - m_excusedProcessor);
        m_stepLongest.wall = std::max(m_stepLongest.wall, stall);
        m_stepLongest.processor = std::max(m_stepLongest.processor, busy);
        if (stretchLogLimit >= 0 && stall > stretchLogLimit) {
            std::fprintf(stderr, "STRETCH %lld ms (processor %lld ms) in %s\n", static_cast<long long>(stall),
                         static_cast<long long>(busy), stepName);
        }
        if (stall > m_longest) {
            m_longest = stall;
            m_longestStep = m_step;
        }
    }
    m_lastTick = now;
    m_lastProcessor = processor;
    m_excused = 0;
    m_excusedProcessor = 0;
    lastTickNanoseconds = monotonicNanoseconds();
}

} // namespace vellicor::road
