#pragma once

#include "Domain/LLMProvider.h"
#include "State/ModelLibraryState.h"

#include <optional>
#include <string>
#include <vector>

namespace vellicor {

struct ModelEditorState;

// The model library refresh as the library control reads it.
struct ModelLibraryRefreshState {
    bool isUpdating = false;
    std::optional<std::string> message;
    std::optional<std::string> error;

    bool operator==(const ModelLibraryRefreshState&) const = default;

    static ModelLibraryRefreshState of(const ModelLibraryState& library);
};

// The ChatGPT accounts of this computer and the route's busy flags and texts.
struct ChatGPTAccountsSnapshot {
    std::vector<ChatGPTAccountSummary> accounts;
    std::optional<std::string> activeAccountID;
    // A browser sign-in or a sign-out runs.
    bool isSigningIn = false;
    bool isLoadingModels = false;
    std::optional<std::string> message;
    std::optional<std::string> error;
    // The route's credential ("chatgpt_subscription_token") is stored.
    bool tokenStored = false;

    bool operator==(const ChatGPTAccountsSnapshot&) const = default;

    static ChatGPTAccountsSnapshot of(const ModelLibraryState& library, const ModelEditorState& editor);
};

// What the connection picker reads of the model editor fields.
struct ModelConnectionPickerState {
    LLMProvider selectedProvider{"deepseek"};
    std::vector<LLMProvider> selectableProviders;
    ChatGPTAccountsSnapshot chatGPT;

    bool operator==(const ModelConnectionPickerState&) const = default;
};

} // namespace vellicor
