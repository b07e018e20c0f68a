#pragma once

#include "Platform/EnumText.h"

#include <string_view>
#include <utility>

namespace vellicor {

// State of a delivery attempt and of its outcome. An outcome is never
// `running`; an attempt still running at the next start-up becomes `failed`.
enum class DeliveryStatus { running, succeeded, failed };

template <>
struct EnumTextTable<DeliveryStatus> {
    static constexpr std::pair<DeliveryStatus, std::string_view> entries[] = {
        {DeliveryStatus::running, "running"},
        {DeliveryStatus::succeeded, "succeeded"},
        {DeliveryStatus::failed, "failed"},
    };
};

} // namespace vellicor
