#pragma once

#include "Domain/AnalysisInputMode.h"
#include "Domain/LLMProfile.h"
#include "Domain/LLMRequestFailure.h"
#include "Domain/LLMTextResponse.h"
#include "LLM/CloudLLMErrorResponse.h"
#include "LLM/CloudLLMPhase.h"
#include "LLM/LLMTransport.h"
#include "LLM/OpenAIMessage.h"
#include "Platform/Uuid.h"

#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace vellicor {

// The client of the companion cloud service's model gateway, for routes
// whose provider id is "mosswick_cloud". The route's key is the text form of
// a CloudLLMAuthorizationContext; its access grant and device id go only to
// the configured cloud service address (never to a profile's base address)
// and are never logged nor put into a message. The gateway picks the model.
// Immutable after construction; calls may run on any number of threads.
class CloudModelGatewayClient {
public:
    static constexpr std::string_view endpointPath = "v1/llm/chat-completions";

    // `cloudServiceBaseURL` is the companion cloud service's address (a
    // setting of the deployment); `makeRequestID` makes the request id of
    // every call.
    CloudModelGatewayClient(LLMTransport transport, std::string cloudServiceBaseURL,
                            UUIDFunction makeRequestID = makeUUIDString);

    // The gateway endpoint under a cloud service address: used as it is when
    // its path ends in "/v1/llm/chat-completions", else with that path
    // appended after one "/"; a query stays after the path. Throws
    // AppError::llm "Mosswick 云端模型服务地址无效。" for a blank or malformed
    // address. No network.
    static std::string normalizedURL(std::string_view cloudServiceBaseURL);

    // ["text", "vision"] as soon as one part of one message is an image part,
    // else ["text"].
    static std::vector<std::string> capabilities(const std::vector<OpenAIMessage>& messages);

    // Sends the messages (consumed by the body) to the gateway once and reads
    // the reply. Fails,
    // before anything is sent, with an `authentication` LLMRequestFailure
    // when `apiKey` is not a usable authorisation context, and with
    // AppError::llm when the cloud service address is unusable or would
    // carry the grant in the clear. Throws LLMRequestFailure for a failed
    // exchange, a refused request (the gateway's own message and retryable
    // flag; an error body of another form is classified by the transport),
    // an unreadable or empty reply; CancellationError when stopped. Blocks
    // for the exchange.
    LLMTextResponse request(const LLMProfile& profile, const std::string& apiKey,
                            std::vector<OpenAIMessage> messages, bool includeResponseFormat,
                            bool allowResponseFormatFallback, CloudLLMPhase phase,
                            AnalysisInputMode inputMode, std::stop_token stop = {}) const;

    // The failure of a gateway error body: its provider (else
    // `fallbackProviderName`), message and retryable flag, the HTTP status,
    // its wait, and an excerpt of its message; the kind follows the status.
    LLMRequestFailure failureFromCloudError(const CloudLLMErrorResponse& reply, int statusCode,
                                            const std::string& fallbackProviderName) const;

private:
    LLMTransport m_transport;
    std::string m_cloudServiceBaseURL;
    UUIDFunction m_makeRequestID;
};

} // namespace vellicor
