#pragma once

#include "Platform/Clock.h"
#include "Storage/PDFHostProtectionState.h"

#include <optional>
#include <set>
#include <string>

namespace vellicor {

struct FullTextResolutionResult;
struct PaperRecord;

// The stored state full-text acquisition reads and writes: the daily
// Unpaywall budget, the per-host download rows of the local day and the
// paper's full-text columns. The application's store is the database
// (AppDatabaseFullTextStore); tests may give their own. Implementations are
// thread-safe and fail by throwing AppError.
class FullTextStore {
public:
    virtual ~FullTextStore() = default;

    // Whether today's lookups reached max(limit, 1).
    virtual bool isUnpaywallLookupBudgetReached(int limit, Date now) = 0;
    // Checks and counts one lookup at once; false, counting nothing, when the budget is reached.
    virtual bool consumeUnpaywallLookupBudget(int limit, Date now) = 0;

    // Today's record of the host (trimmed, lower-cased); all zero when it has none.
    virtual PDFHostProtectionState pdfHostProtectionState(const std::string& host, Date now) = 0;
    // Counts one attempt on the host and merges the verdict; returns the merged record.
    virtual PDFHostProtectionState recordPDFHostAttempt(const std::string& host, int manualIncrement,
                                                        bool markHighRisk,
                                                        std::optional<Date> retryAfterUntil, Date now) = 0;
    // Merges a verdict into today's record of every host, all or none; counts nothing.
    virtual void updatePDFHostProtection(const std::set<std::string>& hosts, bool markHighRisk,
                                         std::optional<Date> retryAfterUntil, Date now) = 0;

    // Replaces the paper's full-text columns with the result (its row is
    // found by id and workflow; no such row is not a failure).
    virtual void updatePaperFullText(const FullTextResolutionResult& result, const PaperRecord& paper) = 0;
};

} // namespace vellicor
