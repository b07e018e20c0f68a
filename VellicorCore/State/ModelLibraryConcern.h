#pragma once

#include "State/BackgroundTask.h"
#include "State/ModelConcern.h"
#include "State/ModelLibraryState.h"

#include <memory>
#include <optional>
#include <utility>

namespace vellicor {

class ChatGPTLoginBrowser;
class ChatGPTSubscriptionService;
class ModelLibraryService;
class StateContext;

// The model library and the ChatGPT accounts. Besides the published fields
// it holds the ChatGPT sign-in browser (one for the life of the state) and
// the sign-in in flight, so the views can cancel it.
class ModelLibraryConcern final : public ModelConcern<ModelLibraryState> {
public:
    ModelLibraryConcern(StateContext& context, std::shared_ptr<ChatGPTLoginBrowser> chatGPTLoginBrowser,
                        ModelLibraryState initial = {}, QObject* parent = nullptr)
        : ModelConcern(context, std::move(initial), parent)
        , m_chatGPTLoginBrowser(std::move(chatGPTLoginBrowser)) {}

    const std::shared_ptr<ChatGPTLoginBrowser>& chatGPTLoginBrowser() const { return m_chatGPTLoginBrowser; }
    // The browser sign-in under way; absent when none runs.
    std::optional<BackgroundTask>& chatGPTSignInTask() { return m_chatGPTSignInTask; }
    // The library refresh client and the ChatGPT subscription client.
    const ModelLibraryService& modelLibraryService() const;
    const ChatGPTSubscriptionService& subscriptionService() const;

private:
    std::shared_ptr<ChatGPTLoginBrowser> m_chatGPTLoginBrowser;
    std::optional<BackgroundTask> m_chatGPTSignInTask;
};

} // namespace vellicor
