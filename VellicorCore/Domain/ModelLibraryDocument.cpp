#include "Domain/ModelLibraryDocument.h"

#include "Platform/AppError.h"
#include "Platform/Json.h"
#include "Platform/ResourceLocator.h"
#include "Platform/URLComponents.h"
#include "Platform/UnicodeText.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace vellicor {

namespace {

constexpr const char* documentMessage = "模型库格式或版本不受支持。";
constexpr const char* providerMessagePrefix = "模型库中的供应商或模型配置无效：";

constexpr std::size_t maxProviders = 100;
constexpr std::size_t maxModelsPerProvider = 1000;

// Ids of routes served outside the library, and "claude"; compared lower-cased.
constexpr std::array<std::string_view, 5> reservedProviderIDs = {"openai", "anthropic", "claude",
                                                                 "chatgpt_subscription", "mosswick_cloud"};
// Models of those services must not come in through the library under another provider.
constexpr std::array<std::string_view, 3> forbiddenModelFragments = {"gpt", "claude", "openai/"};

constexpr std::array<std::string_view, 3> allowedAuthHeaders = {"Authorization", "api-key", "x-api-key"};
constexpr std::array<std::string_view, 2> allowedAuthPrefixes = {"Bearer ", ""};
constexpr std::array<std::string_view, 2> allowedMaxTokensFields = {"max_tokens", "max_completion_tokens"};

template <std::size_t N>
bool isOneOf(std::string_view text, const std::array<std::string_view, N>& allowed) {
    return std::find(allowed.begin(), allowed.end(), text) != allowed.end();
}

bool isProviderIDText(std::string_view id) {
    return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// This machine, written plainly: "localhost", 127.0.0.0/8 as four decimal
// parts without leading zeros, or the IPv6 loopback in any of its textual
// forms. The shorthand and octal or hexadecimal IPv4 forms ("127.1",
// "0x7f.0.0.1", "0177.0.0.1") also reach this machine, but they are what a
// disguised address looks like; they are refused rather than read the way
// one resolver or another reads them.
bool isThisMachineHost(std::string_view host) {
    if (host == "localhost") {
        return true;
    }
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        const std::string literal(host.substr(1, host.size() - 2));
        in6_addr address{};
        return ::inet_pton(AF_INET6, literal.c_str(), &address) == 1 && IN6_IS_ADDR_LOOPBACK(&address);
    }
    int parts = 0;
    std::size_t start = 0;
    while (start <= host.size()) {
        const std::size_t dot = std::min(host.find('.', start), host.size());
        const std::string_view part = host.substr(start, dot - start);
        const bool decimal =
            !part.empty() && part.size() <= 3 &&
            std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
            (part.size() == 1 || part.front() != '0') && std::stoi(std::string(part)) <= 255;
        if (!decimal || (parts == 0 && part != "127")) {
            return false;
        }
        ++parts;
        start = dot + 1;
    }
    return parts == 4;
}

// The address must name a host, carry no credentials, query or fragment,
// need no percent-encoding, and use https, or plain http only towards this
// machine. `anyCase` reads the scheme and host regardless of ASCII case, as
// the protocols do; the shipped library is held to the lower-case form.
bool isAllowedBaseURL(std::string_view url, bool anyCase) {
    const auto components = URLComponents::parse(url);
    if (!components || !components->scheme || !components->host || components->host->empty()) {
        return false; // no authority, so no host
    }
    if (components->user || components->password || components->query || components->fragment) {
        return false;
    }
    // The parser encodes what a path may not hold (spaces, non-ASCII bytes, a
    // stray "%") instead of refusing it; a base address must not need that.
    const auto afterScheme = url.substr(components->scheme->size() + 3); // past "<scheme>://"
    const auto pathStart = afterScheme.find('/');
    if (components->path !=
        (pathStart == std::string_view::npos ? std::string_view() : afterScheme.substr(pathStart))) {
        return false;
    }
    const std::string host = anyCase ? asciiLowercased(*components->host) : *components->host;
    if (host.front() == '[' && !std::all_of(host.begin() + 1, host.end() - 1, [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
                   c == '.';
        })) {
        return false; // an IP literal holds only an IPv6 or IPv4 address
    }

    const std::string scheme = anyCase ? asciiLowercased(*components->scheme) : *components->scheme;
    if (scheme == "https") {
        return true;
    }
    return scheme == "http" && isThisMachineHost(host);
}

bool isValidModel(const ProviderModelOption& model) {
    if (isBlank(model.id) || isBlank(model.displayName)) {
        return false;
    }
    const std::string searchable = lowercased(model.id + " " + model.displayName);
    return std::none_of(
        forbiddenModelFragments.begin(), forbiddenModelFragments.end(),
        [&](std::string_view fragment) { return searchable.find(fragment) != std::string::npos; });
}

bool isValidProvider(const ModelLibraryProvider& provider) {
    if (isOneOf(lowercased(provider.id), reservedProviderIDs) || !isProviderIDText(provider.id)) {
        return false;
    }
    if (isBlank(provider.displayName) || !isAllowedBaseURL(provider.baseURL, false)) {
        return false;
    }
    if (provider.wireProtocol != "chat_completions" || !isOneOf(provider.authHeader, allowedAuthHeaders) ||
        !isOneOf(provider.authPrefix, allowedAuthPrefixes) ||
        !isOneOf(provider.maxTokensField, allowedMaxTokensFields)) {
        return false;
    }
    if (provider.models.empty() || provider.models.size() > maxModelsPerProvider) {
        return false;
    }
    std::set<std::string_view> modelIDs;
    for (const auto& model : provider.models) {
        if (!modelIDs.insert(model.id).second) {
            return false;
        }
    }
    return std::all_of(provider.models.begin(), provider.models.end(), isValidModel);
}

} // namespace

ModelLibraryDocument ModelLibraryDocument::validated() const {
    if (schemaVersion != 1 || version <= 0 || publishedAt.empty() || providers.empty() ||
        providers.size() > maxProviders) {
        throw AppError::configuration(documentMessage);
    }
    std::set<std::string_view> providerIDs;
    for (const auto& provider : providers) {
        if (!providerIDs.insert(provider.id).second) {
            throw AppError::configuration(documentMessage);
        }
    }
    for (const auto& provider : providers) {
        if (!isValidProvider(provider)) {
            throw AppError::configuration(providerMessagePrefix + provider.id);
        }
    }
    return *this;
}

bool ModelLibraryDocument::isAllowedBaseURL(std::string_view url) {
    return vellicor::isAllowedBaseURL(url, false);
}

bool ModelLibraryDocument::mayReceiveCredential(std::string_view url) {
    return vellicor::isAllowedBaseURL(url.substr(0, url.find_first_of("?#")), true);
}

ModelLibraryDocument ModelLibraryDocument::loadShipped(const ResourceLocator& locator) {
    const auto path = locator.locate(resourceSubdirectory, resourceFileName);
    if (!path) {
        throw AppError::configuration("找不到内置模型库文件：" + std::string(resourceFileName));
    }
    std::ifstream file(*path, std::ios::binary);
    std::ostringstream contents;
    if (!file.is_open() || !(contents << file.rdbuf()) || file.bad()) {
        throw AppError::configuration("无法读取内置模型库文件：" + path->string());
    }
    ModelLibraryDocument document;
    try {
        document = decodeJSONStrict<ModelLibraryDocument>(contents.str());
    } catch (const JSONDecodeError& error) {
        throw AppError::configuration("内置模型库文件格式无效：" + std::string(error.what()));
    }
    return document.validated();
}

const ModelLibraryDocument& ModelLibraryDocument::bundled() {
    static const ModelLibraryDocument shipped = loadShipped(ResourceLocator::standard());
    return shipped;
}

void to_json(Json& json, const ModelLibraryDocument& value) {
    json = Json::object();
    json["schemaVersion"] = value.schemaVersion;
    json["version"] = value.version;
    json["publishedAt"] = value.publishedAt;
    json["providers"] = toJSON(value.providers);
}

void from_json(const Json& json, ModelLibraryDocument& value) {
    value.schemaVersion = jsonRequired<std::int64_t>(json, "schemaVersion");
    value.version = jsonRequired<std::int64_t>(json, "version");
    value.publishedAt = jsonRequired<std::string>(json, "publishedAt");
    value.providers = jsonRequired<std::vector<ModelLibraryProvider>>(json, "providers");
}

} // namespace vellicor
