#pragma once

#include "Domain/ModelConnectionSignature.h"
#include "Platform/Clock.h"

#include <optional>
#include <string>

namespace vellicor {

// The result of one model connection test, kept in memory per profile id.
struct ModelConnectionCheck {
    ModelConnectionSignature signature;
    Date testedAt{};
    // Nothing when the test passed; the failure's text otherwise.
    std::optional<std::string> error;

    bool operator==(const ModelConnectionCheck&) const = default;
};

} // namespace vellicor
