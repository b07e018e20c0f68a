#pragma once

#include <optional>
#include <string>

namespace vellicor {

// A Notion page just created.
struct CreatedNotionPage {
    std::string id;
    std::optional<std::string> url; // absent when Notion gave none

    bool operator==(const CreatedNotionPage&) const = default;
};

} // namespace vellicor
