#pragma once

#include "Domain/ModelRequestParameters.h"
#include "Platform/JsonFwd.h"

#include <optional>
#include <string>
#include <vector>

namespace vellicor {

// One model a provider offers, as the model library (or a subscription's
// model list) gives it. Identified in lists by `id`.
struct ProviderModelOption {
    std::string id;
    std::string displayName;
    std::optional<std::vector<std::string>> capabilities;
    std::optional<ModelRequestParameters> parameters;

    bool operator==(const ProviderModelOption&) const = default;
};

// "id" and "displayName" required; absent optionals are left out.
void to_json(Json& json, const ProviderModelOption& value);
void from_json(const Json& json, ProviderModelOption& value);

} // namespace vellicor
