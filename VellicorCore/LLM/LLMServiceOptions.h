#pragma once

#include "ChatGPT/ChatGPTSubscriptionService.h"
#include "Cloud/CloudLLMAuthorizationContext.h"
#include "LLM/LLMRequestRetryPolicy.h"
#include "Platform/Clock.h"
#include "Platform/Uuid.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

namespace vellicor {

class ChatGPTAuthService;

// What LLMService is built with besides its HTTP session; every field has
// the application's default. Holds callables, so it has no equality.
struct LLMServiceOptions {
    // The access grant of the signed-in cloud account, asked for before
    // every cloud request (AccountService::cloudAuthorization(), which renews
    // the token when needed): a run outlasts a grant. Throws when there is
    // none. Without it a cloud route's key is read as the text form of its
    // authorisation context.
    using CloudGrantProvider = std::function<CloudLLMAuthorizationContext(std::stop_token)>;

    // Page-image bytes that full-text requests may hold at once (about a
    // dozen papers of ten sampled pages).
    static constexpr std::size_t defaultPageImageBudgetBytes = 96 * 1024 * 1024;

    // The companion cloud service's address: the only one that receives a
    // cloud grant (never a profile's own base address).
    std::string cloudServiceBaseURL;
    CloudGrantProvider cloudGrant;
    // The ChatGPT account store; without it a subscription route's key must
    // be an access token entered by hand.
    std::shared_ptr<ChatGPTAuthService> chatGPTAuth;
    // The ChatGPT subscription API (https).
    std::string subscriptionEndpoint = std::string(ChatGPTSubscriptionService::defaultEndpoint);
    LLMRequestRetryPolicy retryPolicy = LLMRequestRetryPolicy::defaultPolicy();
    NowFunction now = systemNow();               // dates "Retry-After" values
    UUIDFunction makeRequestID = makeUUIDString; // the cloud gateway's request ids
    std::size_t pageImageBudgetBytes = defaultPageImageBudgetBytes;
};

} // namespace vellicor
