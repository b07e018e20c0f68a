#pragma once

#include <string>
#include <string_view>

namespace vellicor {

// The text with "&", "<", ">", the double quote and "'" written as "&amp;",
// "&lt;", "&gt;", "&quot;" and "&#39;", safe inside element content and
// quoted attribute values. Ill-formed UTF-8 becomes U+FFFD first, so the page
// stays well-formed whatever a stored row holds. Pure; any thread.
std::string htmlEscaped(std::string_view text);

// The text with its HTML character references decoded once: "&#NNN;" and
// "&#xHHH;" (a code point that is not a character becomes U+FFFD) and the
// named ones titles carry ("&amp;", "&lt;", "&gt;", "&quot;", "&apos;",
// "&nbsp;", dashes, quotes, a few letters and signs). An unknown or
// unterminated reference stays as written. "&amp;lt;" gives "&lt;": what a
// reference decodes to is never read again. Pure; any thread.
std::string htmlEntitiesDecoded(std::string_view text);

} // namespace vellicor
