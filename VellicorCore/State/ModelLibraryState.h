#pragma once

#include "ChatGPT/ChatGPTAccountSummary.h"
#include "Domain/ModelLibraryDocument.h"
#include "Domain/ProviderModelOption.h"

#include <optional>
#include <string>
#include <vector>

namespace vellicor {

// The model library and the ChatGPT accounts: the library shown and used
// (the built-in one, or the cached one when it qualifies), its refresh, the
// subscription's models and the signed-in accounts.
struct ModelLibraryState {
    ModelLibraryDocument modelLibrary;
    bool isUpdatingModelLibrary = false;
    // Result and failure of the library refresh.
    std::optional<std::string> modelLibraryMessage;
    std::optional<std::string> modelLibraryError;
    // Models of the ChatGPT subscription.
    std::vector<ProviderModelOption> subscriptionModels;
    bool isLoadingSubscriptionModels = false;
    std::vector<ChatGPTAccountSummary> chatGPTAccounts;
    std::optional<std::string> activeChatGPTAccountID;
    // A browser sign-in runs.
    bool isSigningInToChatGPT = false;
    // Result and failure of a ChatGPT action.
    std::optional<std::string> chatGPTMessage;
    std::optional<std::string> chatGPTError;

    bool operator==(const ModelLibraryState&) const = default;
};

} // namespace vellicor
