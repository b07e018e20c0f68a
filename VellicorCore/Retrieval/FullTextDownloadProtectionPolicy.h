#pragma once

namespace vellicor {

// The daily rations and waits of full-text acquisition.
struct FullTextDownloadProtectionPolicy {
    int unpaywallDailyLookupLimit = 200;          // Unpaywall lookups per local day, all workflows together
    int pdfHostDailyAttemptLimit = 12;            // download attempts per PDF host per local day
    int highRiskManualDailyAttemptLimit = 3;      // manual attempts per day on a host marked high-risk
    double landingPageWarmupTimeout = 20;         // seconds for the landing-page visit before a download
    double highRiskManualMinimumRetryAfter = 900; // seconds a high-risk host rests after a manual attempt

    bool operator==(const FullTextDownloadProtectionPolicy&) const = default;
};

} // namespace vellicor
