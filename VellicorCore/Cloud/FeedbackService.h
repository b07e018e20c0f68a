#pragma once

#include "Cloud/FeedbackSubmissionPayload.h"
#include "Cloud/FeedbackSubmissionResponse.h"

#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace vellicor {

class HttpClient;

// Sends user feedback to the companion cloud service ("v1/feedback"). The
// request carries no account or device credentials: the user need not be
// signed in. Holds no mutable state; blocking; thread-safe.
class FeedbackService {
public:
    // `baseURL`: the companion cloud service, absent when the deployment has none.
    FeedbackService(std::shared_ptr<HttpClient> session, std::optional<std::string> baseURL);

    // Posts the payload and returns the receipt. Throws AppError::configuration
    // "反馈服务尚未配置。" without a usable base address (nothing is sent), the
    // request body's AppError when a text is not valid UTF-8, AppError::network
    // "反馈服务没有返回有效响应。" for a reply that is not HTTP, "反馈服务返回了
    // 无法识别的响应。" for a 2xx reply without a readable receipt, and
    // "反馈提交失败（<status>）：<detail>" for any other status; the transport's
    // HttpError; CancellationError when stopped.
    FeedbackSubmissionResponse submit(const FeedbackSubmissionPayload& payload,
                                      std::stop_token stop = {}) const;

private:
    std::shared_ptr<HttpClient> m_session;
    std::optional<std::string> m_baseURL;
};

} // namespace vellicor
