#include "Retrieval/UnpaywallLookup.h"

#include "Platform/AppError.h"
#include "Platform/HttpError.h"
#include "Retrieval/FullTextStore.h"
#include "Retrieval/UnpaywallBudgetExceeded.h"
#include "Retrieval/UnpaywallHTTPFailure.h"

namespace vellicor {

UnpaywallLookup::UnpaywallLookup(std::shared_ptr<FullTextStore> store, UnpaywallClient client,
                                 FullTextFetchRetryPolicy retryPolicy,
                                 FullTextDownloadProtectionPolicy protectionPolicy, SleepFunction sleep,
                                 NowFunction now)
    : m_store(std::move(store))
    , m_client(std::move(client))
    , m_retryPolicy(std::move(retryPolicy))
    , m_protectionPolicy(protectionPolicy)
    , m_sleep(std::move(sleep))
    , m_now(std::move(now)) {}

UnpaywallLookupResult UnpaywallLookup::lookup(const std::string& doi, const std::string& email,
                                              std::stop_token stop) const {
    // Runs inside the Unpaywall gate right before each request, retries included.
    const auto chargeBudget = [this] {
        if (!m_store->consumeUnpaywallLookupBudget(m_protectionPolicy.unpaywallDailyLookupLimit, m_now())) {
            throw UnpaywallBudgetExceeded();
        }
    };
    for (std::size_t attempt = 0;; ++attempt) {
        try {
            return m_client.lookupPDF(doi, email, chargeBudget, stop);
        } catch (const CancellationError&) {
            throw;
        } catch (const std::exception& error) {
            if (attempt >= m_retryPolicy.delays.size() || !isRetryable(error)) {
                throw;
            }
        }
        const auto delay = m_retryPolicy.delays[attempt];
        if (delay.count() != 0) {
            m_sleep(delay, stop); // a cancelled wait ends the lookup; the earlier failure is dropped
        }
    }
}

bool UnpaywallLookup::isRetryable(const std::exception& error) const {
    if (dynamic_cast<const UnpaywallBudgetExceeded*>(&error)) {
        return false;
    }
    if (const auto* failure = dynamic_cast<const UnpaywallHTTPFailure*>(&error)) {
        // A 429 is the gate's business: it cools down instead of retrying.
        return failure->statusCode() != 429 &&
               m_retryPolicy.retryableStatusCodes.contains(failure->statusCode());
    }
    if (const auto* http = dynamic_cast<const HttpError*>(&error)) {
        // Decided from the error's fields, never from its text: a quoted
        // server answer may say anything.
        if (http->httpStatus()) {
            return m_retryPolicy.retryableStatusCodes.contains(*http->httpStatus());
        }
        if (http->httpKind() == HttpErrorKind::invalidResponse) {
            return true;
        }
        return m_retryPolicy.retryableURLCodes.contains(http->httpKind());
    }
    return false;
}

} // namespace vellicor
