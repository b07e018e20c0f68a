#include "Platform/LocalizedCompare.h"

#include "Platform/UnicodeText.h"

#include <cstring>
#include <limits>
#include <memory>

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>

namespace vellicor {
namespace {

std::unique_ptr<icu::Collator> makeStandardCollator() {
    // "C" and "POSIX" map to en_US_POSIX, whose order is the ASCII code order
    // with capitals first: not what a person expects of a list of names.
    const auto& preferred = icu::Locale::getDefault();
    const bool isPOSIX = std::strcmp(preferred.getVariant(), "POSIX") == 0;
    const auto& locale = isPOSIX ? icu::Locale::getRoot() : preferred;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
    if (U_FAILURE(status) || !collator) {
        return nullptr;
    }
    collator->setStrength(icu::Collator::SECONDARY);
    collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    if (U_FAILURE(status)) {
        return nullptr;
    }
    return collator;
}

} // namespace

std::weak_ordering localizedStandardCompare(std::string_view left, std::string_view right) {
    // A collator is costly to open and not safe to share between threads.
    thread_local const std::unique_ptr<icu::Collator> collator = makeStandardCollator();
    constexpr auto collatorLimit = static_cast<std::size_t>(std::numeric_limits<int32_t>::max());
    if (collator && left.size() <= collatorLimit && right.size() <= collatorLimit) {
        UErrorCode status = U_ZERO_ERROR;
        const auto result =
            collator->compareUTF8(icu::StringPiece(left.data(), static_cast<int32_t>(left.size())),
                                  icu::StringPiece(right.data(), static_cast<int32_t>(right.size())), status);
        if (U_SUCCESS(status)) {
            return result == UCOL_LESS      ? std::weak_ordering::less
                   : result == UCOL_GREATER ? std::weak_ordering::greater
                                            : std::weak_ordering::equivalent;
        }
    }
    return lowercased(left) <=> lowercased(right);
}

} // namespace vellicor
