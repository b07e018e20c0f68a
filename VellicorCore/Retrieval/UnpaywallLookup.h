#pragma once

#include "Platform/Clock.h"
#include "Platform/ContinuousSleep.h"
#include "Retrieval/FullTextDownloadProtectionPolicy.h"
#include "Retrieval/FullTextFetchRetryPolicy.h"
#include "Retrieval/UnpaywallClient.h"
#include "Retrieval/UnpaywallLookupResult.h"

#include <exception>
#include <memory>
#include <stop_token>
#include <string>

namespace vellicor {

class FullTextStore;

// The Unpaywall lookup of one DOI with retries: every request, retries
// included, is charged to today's lookup budget before it is sent.
// Holds no mutable state; the budget lives in the store, the pacing in the
// client's gate. Blocking; any thread.
class UnpaywallLookup {
public:
    UnpaywallLookup(std::shared_ptr<FullTextStore> store, UnpaywallClient client,
                    FullTextFetchRetryPolicy retryPolicy, FullTextDownloadProtectionPolicy protectionPolicy,
                    SleepFunction sleep, NowFunction now);

    // At most 1 + delays requests; retryable failures wait the policy's
    // delays. Throws the last attempt's failure, UnpaywallBudgetExceeded
    // when the budget refuses a request, or CancellationError.
    UnpaywallLookupResult lookup(const std::string& doi, const std::string& email,
                                 std::stop_token stop = {}) const;

    // Retryable: an Unpaywall status other than 429 in the policy's statuses,
    // another HttpError with a status in them, an invalid answer, or a
    // transport failure of the policy's kinds. Decided from the error's type
    // and fields only.
    bool isRetryable(const std::exception& error) const;

private:
    std::shared_ptr<FullTextStore> m_store;
    UnpaywallClient m_client;
    FullTextFetchRetryPolicy m_retryPolicy;
    FullTextDownloadProtectionPolicy m_protectionPolicy;
    SleepFunction m_sleep;
    NowFunction m_now;
};

} // namespace vellicor
