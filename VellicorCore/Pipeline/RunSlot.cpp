/*
 * Keeps the running kind and a counter of takings under one mutex. Both begin and claim go through
 * take; end frees the slot by kind, a claim's destructor by the number of its hold.
 */
#include "Pipeline/RunSlot.h"

#include "Platform/AppError.h"

namespace vellicor {

RunSlot::Claim::Claim(Claim&& other) noexcept
    : m_slot(other.m_slot)
    , m_hold(other.m_hold) {
    // Without this the moved-from claim's destructor would free the slot while the new claim still
    // stands for it.
    other.m_slot = nullptr;
}

RunSlot::Claim::~Claim() {
    if (m_slot) {
        m_slot->release(m_hold);
    }
}

void RunSlot::begin(RunKind kind) {
    take(kind);
}

void RunSlot::end(RunKind kind) noexcept {
    const std::lock_guard lock(m_mutex);
    if (m_activeRunKind == kind) {
        m_activeRunKind.reset();
    }
}

RunSlot::Claim RunSlot::claim(RunKind kind) {
    return Claim(*this, take(kind));
}

std::optional<RunKind> RunSlot::activeRunKind() const {
    const std::lock_guard lock(m_mutex);
    return m_activeRunKind;
}

std::string_view RunSlot::label(RunKind kind) {
    switch (kind) {
    case RunKind::fetch:
        return "抓取";
    case RunKind::trackingImport:
        return "主动追踪入库";
    case RunKind::digest:
        return "摘要";
    case RunKind::deliver:
        return "投递";
    }
    return "";
}

std::string RunSlot::busyMessage(RunKind holder) {
    return "已有" + std::string(label(holder)) + "任务在运行，请等待其完成后再试。";
}

std::uint64_t RunSlot::take(RunKind kind) {
    const std::lock_guard lock(m_mutex);
    if (m_activeRunKind) {
        throw AppError::busy(busyMessage(*m_activeRunKind));
    }
    m_activeRunKind = kind;
    return ++m_hold;
}

void RunSlot::release(std::uint64_t hold) noexcept {
    const std::lock_guard lock(m_mutex);
    // Example: a claim has hold 1, end() frees the slot, and another run takes it as hold 2. The
    // old claim's release(1) then finds 2 and changes nothing.
    if (m_hold == hold) {
        m_activeRunKind.reset();
    }
}

} // namespace vellicor
