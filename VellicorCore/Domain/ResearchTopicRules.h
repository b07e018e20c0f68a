#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellicor {

// The short research topics a workflow judges relevance by, and their
// conversion from the older free-text research profile. Pure; any thread.
namespace ResearchTopicRules {

// A topic may hold at most this many user-perceived characters.
inline constexpr std::size_t topicLengthLimit = 10;

// Topics are shown joined with this text.
inline constexpr std::string_view topicJoiner = "、";

// The characters that separated topics in the older free-text profile:
// ",，、;；|/" plus newline, carriage return and tab.
const std::vector<char32_t>& legacySeparators();

// White space collapsed to single spaces and trimmed; nothing when empty or
// longer than the limit.
std::optional<std::string> normalizeTopic(std::string_view topic);

// Each topic normalised, empty or too long ones dropped, exact repeats
// dropped (first kept, case-sensitive), order kept.
std::vector<std::string> normalizeTopics(const std::vector<std::string>& topics);

// The topics of an older profile: its pieces between separators, or the
// whole profile as one topic when no piece survives.
std::vector<std::string> topics(std::string_view profile);

// The normalised topics joined with "、", or the trimmed fallback when none remains.
std::string summary(const std::vector<std::string>& topics, std::string_view fallbackProfile);

} // namespace ResearchTopicRules

} // namespace vellicor
