#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <set>
#include <stop_token>

namespace vellicor {

// Bounds the page-image bytes that model requests hold at once. A full-text
// request carries its paper's sampled pages as data URLs (several megabytes
// per paper) in its messages and its body until its reply has arrived; the
// jobs of a run send requests concurrently, so without a bound the memory
// of a run grows with the number of papers with full text in flight.
// Requests are admitted in the order they asked; one larger than the whole
// budget is admitted alone. Thread-safe; the mutex is never held while a
// caller waits for its turn.
class PageImageBudget {
public:
    // Gives its bytes back when destroyed.
    class Permit {
    public:
        Permit() = default;
        Permit(Permit&& other) noexcept;
        Permit& operator=(Permit&& other) noexcept;
        Permit(const Permit&) = delete;
        Permit& operator=(const Permit&) = delete;
        ~Permit();

    private:
        friend class PageImageBudget;
        Permit(PageImageBudget* budget, std::size_t bytes)
            : m_budget(budget)
            , m_bytes(bytes) {}
        void release() noexcept;

        PageImageBudget* m_budget = nullptr;
        std::size_t m_bytes = 0;
    };

    // A budget of 0 admits one request at a time.
    explicit PageImageBudget(std::size_t bytes);
    PageImageBudget(const PageImageBudget&) = delete;
    PageImageBudget& operator=(const PageImageBudget&) = delete;

    // Waits until the caller's turn has come and `bytes` fit. Throws
    // CancellationError, holding nothing, when `stop` is triggered while it
    // waits. Zero bytes are admitted at once. Blocks.
    Permit acquire(std::size_t bytes, std::stop_token stop = {});

    std::size_t capacity() const { return m_capacity; }
    std::size_t heldBytes() const;
    // Callers waiting for their turn, for diagnostics and tests.
    std::size_t waitingCallers() const;

private:
    void give(std::size_t bytes) noexcept;
    // Moves the turn past callers that stopped waiting. Needs m_mutex held.
    void skipAbandonedTickets();

    const std::size_t m_capacity;
    mutable std::mutex m_mutex;
    std::condition_variable_any m_changed; // signalled (under m_mutex) on every release and turn
    std::size_t m_held = 0;                // guarded by m_mutex
    std::size_t m_holders = 0;             // guarded by m_mutex
    std::size_t m_waiting = 0;             // guarded by m_mutex
    std::uint64_t m_nextTicket = 0;        // guarded by m_mutex
    std::uint64_t m_servingTicket = 0;     // guarded by m_mutex: the oldest caller still waiting
    std::set<std::uint64_t> m_abandoned;   // guarded by m_mutex: tickets of callers that stopped waiting
};

} // namespace vellicor
