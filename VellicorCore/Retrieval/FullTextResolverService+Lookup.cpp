// Unpaywall lookup with retries, each request charged to the daily budget.
#include "Retrieval/FullTextResolverService.h"

#include "Platform/AppError.h"
#include "Platform/HttpError.h"
#include "Retrieval/FullTextStore.h"
#include "Retrieval/UnpaywallBudgetExceeded.h"
#include "Retrieval/UnpaywallHTTPFailure.h"

namespace vellicor {

UnpaywallLookupResult FullTextResolverService::lookupPDFWithRetry(const std::string& doi,
                                                                  const std::string& email,
                                                                  std::stop_token stop) const {
    // Runs inside the Unpaywall gate right before each request, retries included.
    const auto chargeBudget = [this] {
        if (!m_database->consumeUnpaywallLookupBudget(m_protectionPolicy.unpaywallDailyLookupLimit,
                                                      m_now())) {
            throw UnpaywallBudgetExceeded();
        }
    };
    for (std::size_t attempt = 0;; ++attempt) {
        try {
            return m_unpaywallClient.lookupPDF(doi, email, chargeBudget, stop);
        } catch (const CancellationError&) {
            throw;
        } catch (const std::exception& error) {
            if (attempt >= m_retryPolicy.delays.size() || !isRetryableLookupError(error)) {
                throw;
            }
        }
        const auto delay = m_retryPolicy.delays[attempt];
        if (delay.count() != 0) {
            m_sleep(delay, stop); // a cancelled wait ends the lookup; the earlier failure is dropped
        }
    }
}

bool FullTextResolverService::isRetryableLookupError(const std::exception& error) const {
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
