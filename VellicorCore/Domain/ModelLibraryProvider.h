#pragma once

#include "Domain/ProviderModelOption.h"
#include "Platform/JsonFwd.h"

#include <optional>
#include <string>
#include <vector>

namespace vellicor {

// One OpenAI-compatible provider of the model library. The credential goes
// into the header `authHeader` as `authPrefix` followed by the key.
struct ModelLibraryProvider {
    std::string id;
    std::string displayName;
    std::string baseURL;
    std::string wireProtocol;
    bool requiresCredential = true;
    std::string authHeader;
    std::string authPrefix;
    std::string maxTokensField;
    std::vector<ProviderModelOption> models;
    std::optional<std::vector<std::string>> sources;

    bool operator==(const ModelLibraryProvider&) const = default;
};

// Keys are the field names, read without case conversion; only "sources" is optional.
void to_json(Json& json, const ModelLibraryProvider& value);
void from_json(const Json& json, ModelLibraryProvider& value);

} // namespace vellicor
