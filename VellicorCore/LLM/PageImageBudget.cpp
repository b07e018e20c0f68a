/*
 * Admits callers to a shared byte budget in ticket order. acquire() draws a ticket, sleeps until
 * that ticket is served and its bytes fit, and returns a Permit whose destruction hands the bytes
 * to give(), which wakes the waiters. The budget must outlive its permits, since each holds a
 * plain pointer to it.
 */
#include "LLM/PageImageBudget.h"

#include "Platform/AppError.h"

#include <utility>

namespace vellicor {

PageImageBudget::Permit::Permit(Permit&& other) noexcept
    : m_budget(std::exchange(other.m_budget, nullptr))
    , m_bytes(std::exchange(other.m_bytes, 0)) {}

PageImageBudget::Permit& PageImageBudget::Permit::operator=(Permit&& other) noexcept {
    if (this != &other) {
        release();
        m_budget = std::exchange(other.m_budget, nullptr);
        m_bytes = std::exchange(other.m_bytes, 0);
    }
    return *this;
}

PageImageBudget::Permit::~Permit() {
    release();
}

void PageImageBudget::Permit::release() noexcept {
    if (m_budget) {
        m_budget->give(m_bytes);
        m_budget = nullptr;
    }
}

PageImageBudget::PageImageBudget(std::size_t bytes)
    : m_capacity(bytes) {}

PageImageBudget::Permit PageImageBudget::acquire(std::size_t bytes, std::stop_token stop) {
    if (bytes == 0) {
        return {};
    }
    std::unique_lock lock(m_mutex);
    const std::uint64_t ticket = m_nextTicket++;
    // With a capacity of 10 and 6 held, a request for 5 waits because 11 exceeds 10; a request for
    // 20 waits until there are no holders.
    const auto admitted = [&] {
        // In turn, and either it fits or nothing else is held.
        return ticket == m_servingTicket && (m_holders == 0 || m_held + bytes <= m_capacity);
    };
    ++m_waiting;
    m_changed.wait(lock, stop, admitted);
    --m_waiting;
    // Tests the condition, not the stop token, so a caller whose turn has come is admitted even if
    // a stop was requested.
    if (!admitted()) {
        // Stopped while waiting: a later caller must not wait behind this
        // ticket forever, so the turn passes on when it comes.
        if (ticket == m_servingTicket) {
            ++m_servingTicket;
        } else {
            m_abandoned.insert(ticket);
        }
        skipAbandonedTickets();
        m_changed.notify_all();
        throw CancellationError();
    }
    ++m_servingTicket;
    skipAbandonedTickets();
    m_held += bytes;
    ++m_holders;
    m_changed.notify_all();
    return Permit(this, bytes);
}

void PageImageBudget::skipAbandonedTickets() {
    while (m_abandoned.erase(m_servingTicket) > 0) {
        ++m_servingTicket;
    }
}

std::size_t PageImageBudget::waitingCallers() const {
    const std::lock_guard lock(m_mutex);
    return m_waiting;
}

std::size_t PageImageBudget::heldBytes() const {
    const std::lock_guard lock(m_mutex);
    return m_held;
}

void PageImageBudget::give(std::size_t bytes) noexcept {
    {
        const std::lock_guard lock(m_mutex);
        m_held -= bytes;
        --m_holders;
    }
    m_changed.notify_all();
}

} // namespace vellicor
