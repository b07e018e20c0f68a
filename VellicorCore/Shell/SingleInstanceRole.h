#pragma once

namespace vellicor {

// What `SingleInstanceGuard::claim` found.
enum class SingleInstanceRole {
    // This process holds the lock: it is the running copy and listens for
    // show requests.
    primary,
    // Another copy holds the lock and confirmed it will show its window.
    secondaryNotified,
    // Another copy holds the lock but did not answer in time (busy or hung).
    secondaryUnanswered,
};

} // namespace vellicor
