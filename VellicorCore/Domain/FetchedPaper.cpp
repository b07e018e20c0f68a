/*
 * Joins a work's first and last page into one display text, trimming before comparing so that "12
 * " and "12" give "12", while "12" and "19" give "12-19".
 */
#include "Domain/FetchedPaper.h"

#include "Platform/UnicodeText.h"

namespace vellicor {

std::optional<std::string> FetchedPaper::makePageRange(const std::optional<std::string>& firstPage,
                                                       const std::optional<std::string>& lastPage) {
    const auto first = trimmedOrNil(firstPage);
    const auto last = trimmedOrNil(lastPage);
    if (first && last) {
        return *first == *last ? *first : *first + "-" + *last;
    }
    // At most one page is present here; with neither, `last` is empty and so is the result.
    return first ? first : last;
}

} // namespace vellicor
