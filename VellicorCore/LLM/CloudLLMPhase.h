#pragma once

#include "Platform/EnumText.h"

#include <string_view>
#include <utility>

namespace vellicor {

// The step of an analysis on whose behalf a cloud model request is made;
// sent to the cloud model gateway as its text.
enum class CloudLLMPhase { test, analyze, repair };

template <>
struct EnumTextTable<CloudLLMPhase> {
    static constexpr std::pair<CloudLLMPhase, std::string_view> entries[] = {
        {CloudLLMPhase::test, "test"},
        {CloudLLMPhase::analyze, "analyze"},
        {CloudLLMPhase::repair, "repair"},
    };
};

} // namespace vellicor
