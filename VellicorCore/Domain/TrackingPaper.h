#pragma once

#include "Platform/JsonFwd.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vellicor {

// Bibliographic data of one paper of a tracked topic's library on the cloud
// service. Dates stay the service's text.
struct TrackingPaper {
    std::string id; // the paper's id on the service; stored as the paper's OpenAlex id
    std::string title;
    std::string url;
    std::string abstract;
    std::string abstractSource;
    std::vector<std::string> authors;
    std::optional<std::int64_t> year;
    std::string venue;
    std::optional<std::string> doi;
    std::optional<std::string> date;
    std::optional<std::string> issn;
    std::optional<std::string> volume;
    std::optional<std::string> issue;
    std::optional<std::string> firstPage;
    std::optional<std::string> lastPage;

    bool operator==(const TrackingPaper&) const = default;
};

// Reads the field names as keys (cloud replies are converted from snake case
// first). The optional fields may be missing or null; the rest are required
// (a null abstract fails the record).
void from_json(const Json& json, TrackingPaper& paper);

} // namespace vellicor
