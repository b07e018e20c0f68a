#pragma once

#include "Domain/LLMProvider.h"
#include "State/ModelLibraryState.h"
#include "Views/Models/ModelAccountBlockPresenter.h"

#include <optional>
#include <string>
#include <vector>

namespace vellicor {

// The model library refresh as the library control reads it.
struct ModelLibraryRefreshState {
    bool isUpdating = false;
    std::optional<std::string> message;
    std::optional<std::string> error;

    bool operator==(const ModelLibraryRefreshState&) const = default;

    static ModelLibraryRefreshState of(const ModelLibraryState& library) {
        return {library.isUpdatingModelLibrary, library.modelLibraryMessage, library.modelLibraryError};
    }
};

// What the connection picker draws: the editor's provider, the providers
// offered and the ChatGPT section.
struct ModelConnectionPickerView {
    LLMProvider selectedProvider{"deepseek"};
    std::vector<LLMProvider> selectableProviders;
    ModelPickerAccountSectionView accounts;
    // A browser sign-in or a sign-out runs: the connection type stays put.
    bool isSigningIn = false;

    bool operator==(const ModelConnectionPickerView&) const = default;
};

} // namespace vellicor
