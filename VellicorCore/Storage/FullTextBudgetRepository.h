#pragma once

#include "Platform/Clock.h"

#include <optional>
#include <set>
#include <string>

namespace vellicor {

class DatabaseConnection;
class LocalCalendar;
struct PDFHostProtectionState;

// The daily Unpaywall lookup budget and the per-host PDF download record of
// each local day. `now` picks the local day of `calendar` and is written as
// the rows' update time. Operations block on the database's lock and throw
// AppError::database for a rejected statement.
class FullTextBudgetRepository {
public:
    explicit FullTextBudgetRepository(DatabaseConnection& database);

    // Whether today's Unpaywall lookups reached max(limit, 1).
    bool isUnpaywallLookupBudgetReached(int limit, Date now, const LocalCalendar& calendar);
    // Checks and counts one lookup in one transaction; false (nothing written)
    // when today's count already reached max(limit, 1).
    bool consumeUnpaywallLookupBudget(int limit, Date now, const LocalCalendar& calendar);

    // Today's row of the host (trimmed, lower-cased); the all-zero state when
    // there is none, and for a blank host without a query.
    PDFHostProtectionState pdfHostProtectionState(const std::string& host, Date now,
                                                  const LocalCalendar& calendar);
    // Counts one download attempt (`manualIncrement` 1 when the user started
    // it) and merges the verdict; returns the merged row. A blank host writes nothing.
    PDFHostProtectionState recordPDFHostAttempt(const std::string& host, int manualIncrement,
                                                bool markHighRisk, std::optional<Date> retryAfterUntil,
                                                Date now, const LocalCalendar& calendar);
    // Merges a verdict into today's row of every non-blank host, all or none
    // (one transaction); no counting.
    void updatePDFHostProtection(const std::set<std::string>& hosts, bool markHighRisk,
                                 std::optional<Date> retryAfterUntil, Date now,
                                 const LocalCalendar& calendar);

private:
    DatabaseConnection& m_database;
};

} // namespace vellicor
