#pragma once

#include "Domain/ModelLibraryProvider.h"
#include "Platform/JsonFwd.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vellicor {

class ResourceLocator;

// The model library: the OpenAI-compatible providers and models the model
// settings offer. Shipped with the program, replaceable by a newer release
// (cached in the application folder); a document is used only after
// `validated()` accepted it.
struct ModelLibraryDocument {
    std::int64_t schemaVersion = 0;
    std::int64_t version = 0;
    std::string publishedAt;
    std::vector<ModelLibraryProvider> providers;

    bool operator==(const ModelLibraryDocument&) const = default;

    static constexpr std::string_view resourceSubdirectory = "ModelCatalog";
    static constexpr std::string_view resourceFileName = "model_catalog.json";

    // The document unchanged when every rule holds; otherwise throws
    // AppError::configuration for the first broken rule: "模型库格式或版本不受支持。"
    // for document rules, "模型库中的供应商或模型配置无效：" + the provider's id
    // for provider and model rules.
    ModelLibraryDocument validated() const;

    // Reads, decodes and validates the shipped library found by `locator`
    // ("ModelCatalog/model_catalog.json", else "model_catalog.json" at a root).
    // Throws AppError::configuration when it is missing, unreadable, not a
    // library document or invalid: a packaging fault.
    static ModelLibraryDocument loadShipped(const ResourceLocator& locator);

    // The shipped library of the standard resource locations, read once per
    // process (thread-safe). Throws like `loadShipped`, and then tries again
    // on the next call.
    static const ModelLibraryDocument& bundled();

    // The rule every provider's base address must meet: a host, no user
    // information, query or fragment, and https, or plain http only towards
    // this machine written plainly ("localhost", 127.0.0.0/8 as four decimal
    // parts, the IPv6 loopback in any form such as "[::1]"; never "127.1" or
    // "0x7f.0.0.1"), scheme and host in lower case. Pure; any thread.
    static bool isAllowedBaseURL(std::string_view url);

    // Whether a model's key may be sent to the address: the same rule with
    // the scheme and host read in any case ("Http://localhost:11434/v1") and
    // the query and fragment of a request address ignored. The one rule of
    // the model editor (what it saves) and of the requests (where a key
    // goes). Pure; any thread.
    static bool mayReceiveCredential(std::string_view url);
};

// Mixed-case keys as the field names; all four required.
void to_json(Json& json, const ModelLibraryDocument& value);
void from_json(const Json& json, ModelLibraryDocument& value);

} // namespace vellicor
