#pragma once

#include "Platform/EnumText.h"

#include <string_view>
#include <utility>

namespace vellicor {

// An analysis's verdict on whether a paper bears on the workflow's research topics.
enum class RelevanceStatus { relevant, notDirectlyRelevant };

template <>
struct EnumTextTable<RelevanceStatus> {
    static constexpr std::pair<RelevanceStatus, std::string_view> entries[] = {
        {RelevanceStatus::relevant, "relevant"},
        {RelevanceStatus::notDirectlyRelevant, "not_directly_relevant"},
    };
};

} // namespace vellicor
