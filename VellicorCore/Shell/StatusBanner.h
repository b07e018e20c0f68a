#pragma once

#include <QString>

namespace vellicor {

// One banner of the global banner area: its text as shown, and whether it
// reports an error (red) or a success (green).
struct StatusBanner {
    QString text;
    bool isError = false;

    bool operator==(const StatusBanner&) const = default;
};

} // namespace vellicor
