/*
 * Reduces a DOI to one comparable text by lower-casing it first and then peeling known prefixes
 * until a whole pass finds none.
 */
#include "Storage/NormalizedDOI.h"

#include "Platform/UnicodeText.h"

#include <array>

namespace vellicor {

std::string normalizedDOI(std::string_view doi) {
    static constexpr std::array<std::string_view, 4> prefixes = {"https://doi.org/", "http://doi.org/",
                                                                 "https://dx.doi.org/", "doi:"};
    std::string text = lowercased(trimmed(doi));
    bool stripped = true;
    while (stripped) {
        // "doi: doi:10.1/X" loses one prefix per pass; the third pass finds none and ends the
        // loop.
        stripped = false;
        for (const auto prefix : prefixes) {
            if (text.starts_with(prefix)) {
                text = trimmed(std::string_view(text).substr(prefix.size()));
                stripped = true;
            }
        }
    }
    return text;
}

} // namespace vellicor
