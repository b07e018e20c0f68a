#pragma once

#include "Platform/JsonFwd.h"

#include <optional>
#include <string>

namespace vellicor {

// How a report cites one paper: title and address are always there (the empty
// address when the paper has none); the others only when known.
struct PaperCitation {
    std::string title;
    std::optional<std::string> journal;
    std::optional<std::string> authors;
    std::optional<std::string> publicationDate;
    std::string url;
    std::optional<std::string> doi;

    bool operator==(const PaperCitation&) const = default;
};

// The citation sits flat among the keys of the record that embeds it, the
// title under "paperTitle". Absent optionals are left out; title and address
// are required on reading.
void writePaperCitation(Json& object, const PaperCitation& citation);
PaperCitation readPaperCitation(const Json& object);

} // namespace vellicor
