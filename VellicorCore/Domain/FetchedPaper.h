#pragma once

#include "Domain/PaperCitation.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vellicor {

// A work as the literature fetch returns it, before it is stored. It has no
// JSON form; each field means what the PaperRecord field of the same name does.
struct FetchedPaper {
    std::string openAlexID;
    std::string issn;
    PaperCitation citation;
    std::string abstract;
    std::optional<std::int64_t> publicationYear;
    std::optional<std::string> volume;
    std::optional<std::string> issue;
    std::optional<std::string> firstPage;
    std::optional<std::string> lastPage;

    bool operator==(const FetchedPaper&) const = default;

    // The page text shown for a paper: both pages trimmed; "first-last" when
    // they differ, one page when they are equal or only one is given, nothing
    // when both are blank. Pure.
    static std::optional<std::string> makePageRange(const std::optional<std::string>& firstPage,
                                                    const std::optional<std::string>& lastPage);
};

} // namespace vellicor
