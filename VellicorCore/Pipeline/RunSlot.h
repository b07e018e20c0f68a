#pragma once

#include "Domain/RunRecord.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vellicor {

// The engine's one run slot: a fetch, digest or delivery run of any workflow
// holds it for its whole length, and any second run request fails at once
// instead of queueing. Test and set happen under one lock, so two requests
// can never both take it. Thread-safe; never blocks beyond the lock.
class RunSlot {
public:
    // A taken slot, given back when the claim goes away (on every exit of
    // the run that took it). It frees only its own hold: a slot freed and
    // taken again meanwhile stays with its new holder. Move-only.
    class Claim {
    public:
        Claim(Claim&& other) noexcept;
        Claim& operator=(Claim&&) = delete;
        Claim(const Claim&) = delete;
        Claim& operator=(const Claim&) = delete;
        ~Claim();

    private:
        friend class RunSlot;
        Claim(RunSlot& slot, std::uint64_t hold)
            : m_slot(&slot)
            , m_hold(hold) {}

        RunSlot* m_slot;
        std::uint64_t m_hold;
    };

    // Takes the slot for `kind`. Throws AppError::busy "已有<label>任务在运行，
    // 请等待其完成后再试。" with the label of the kind that holds it (not of
    // the requested kind); nothing changes then.
    void begin(RunKind kind);
    // Frees the slot when `kind` holds it; otherwise leaves it as it is.
    void end(RunKind kind) noexcept;
    // begin(), with the slot given back when the claim goes away.
    Claim claim(RunKind kind);

    // The kind that holds the slot; nothing while it is free.
    std::optional<RunKind> activeRunKind() const;

    // The kind's name in the busy message: "抓取", "主动追踪入库", "摘要", "投递".
    static std::string_view label(RunKind kind);
    // The busy message naming the holder.
    static std::string busyMessage(RunKind holder);

private:
    std::uint64_t take(RunKind kind);
    void release(std::uint64_t hold) noexcept;

    mutable std::mutex m_mutex;
    std::optional<RunKind> m_activeRunKind; // guarded by m_mutex
    std::uint64_t m_hold = 0;               // guarded by m_mutex; counts every taking
};

} // namespace vellicor
