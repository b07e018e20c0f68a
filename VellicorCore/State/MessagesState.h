#pragma once

#include <map>
#include <optional>
#include <string>

namespace vellicor {

// The status and error messages the main window shows as banners: one pair
// per workflow (keys and messages trimmed, never blank) and one global pair
// used while no workflow is selected.
struct MessagesState {
    std::map<std::string, std::string> workflowStatusMessagesByID;
    std::map<std::string, std::string> workflowErrorMessagesByID;
    std::optional<std::string> globalStatusMessage;
    std::optional<std::string> globalErrorMessage;

    bool operator==(const MessagesState&) const = default;
};

} // namespace vellicor
