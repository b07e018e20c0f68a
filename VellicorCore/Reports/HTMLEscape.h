#pragma once

#include <string>
#include <string_view>

namespace vellicor {

// The text with "&", "<", ">", the double quote and "'" written as "&amp;",
// "&lt;", "&gt;", "&quot;" and "&#39;", safe inside element content and
// quoted attribute values. Ill-formed UTF-8 becomes U+FFFD first, so the page
// stays well-formed whatever a stored row holds. Pure; any thread.
std::string htmlEscaped(std::string_view text);

} // namespace vellicor
