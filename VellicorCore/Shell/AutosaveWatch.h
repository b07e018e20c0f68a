#pragma once

#include <optional>
#include <utility>

namespace vellicor {

// Follows one page's autosave snapshot: the first look only remembers it
// (opening a page saves nothing); each later look that finds it changed
// says so. Forgetting starts over, for the next time the page is opened.
template <class Snapshot>
class AutosaveWatch {
public:
    // True when `now` differs from the snapshot seen last.
    bool changed(Snapshot now) {
        const bool differs = m_last.has_value() && !(*m_last == now);
        m_last = std::move(now);
        return differs;
    }
    void forget() { m_last.reset(); }
    bool isWatching() const { return m_last.has_value(); }

private:
    std::optional<Snapshot> m_last;
};

} // namespace vellicor
