#pragma once

#include "Domain/ModelLibraryDocument.h"
#include "Domain/ModelLibraryRegistry.h"

#include <optional>
#include <string>
#include <utility>

namespace vellicor::test {

// Installs a model library for one test and puts the previous one back.
class ScopedModelLibrary {
public:
    explicit ScopedModelLibrary(ModelLibraryDocument document)
        : m_previous(ModelLibraryRegistry::snapshot()) {
        ModelLibraryRegistry::replace(std::move(document));
    }
    ~ScopedModelLibrary() { ModelLibraryRegistry::replace(std::move(m_previous)); }
    ScopedModelLibrary(const ScopedModelLibrary&) = delete;
    ScopedModelLibrary& operator=(const ScopedModelLibrary&) = delete;

private:
    ModelLibraryDocument m_previous;
};

// A library without providers (never valid, but what the rules must survive).
inline ModelLibraryDocument emptyModelLibrary() {
    return ModelLibraryDocument{1, 1, "2024-01-01", {}};
}

// One provider that passes validation.
inline ModelLibraryProvider sampleLibraryProvider(std::string id = "my_provider2") {
    ModelLibraryProvider provider;
    provider.id = std::move(id);
    provider.displayName = "示例供应商";
    provider.baseURL = "https://api.example.com/v1";
    provider.wireProtocol = "chat_completions";
    provider.requiresCredential = true;
    provider.authHeader = "Authorization";
    provider.authPrefix = "Bearer ";
    provider.maxTokensField = "max_tokens";
    provider.models = {ProviderModelOption{"model-a", "Model A", std::nullopt, std::nullopt}};
    return provider;
}

} // namespace vellicor::test
