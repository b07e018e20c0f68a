#pragma once

#include "Platform/LocalCalendar.h"
#include "Retrieval/FullTextStore.h"

#include <memory>

namespace vellicor {

class AppDatabase;
class FullTextBudgetRepository;
class PaperRepository;

// The full-text store of the application: the budget and host rows and the
// paper's full-text columns in the database, days keyed by the local day of
// `calendar`. Keeps the database open while it lives.
class AppDatabaseFullTextStore : public FullTextStore {
public:
    explicit AppDatabaseFullTextStore(const std::shared_ptr<AppDatabase>& database,
                                      LocalCalendar calendar = LocalCalendar::current());

    bool isUnpaywallLookupBudgetReached(int limit, Date now) override;
    bool consumeUnpaywallLookupBudget(int limit, Date now) override;
    PDFHostProtectionState pdfHostProtectionState(const std::string& host, Date now) override;
    PDFHostProtectionState recordPDFHostAttempt(const std::string& host, int manualIncrement,
                                                bool markHighRisk, std::optional<Date> retryAfterUntil,
                                                Date now) override;
    void updatePDFHostProtection(const std::set<std::string>& hosts, bool markHighRisk,
                                 std::optional<Date> retryAfterUntil, Date now) override;
    void updatePaperFullText(const FullTextResolutionResult& result, const PaperRecord& paper) override;

private:
    std::shared_ptr<FullTextBudgetRepository> m_budget;
    std::shared_ptr<PaperRepository> m_papers;
    LocalCalendar m_calendar;
};

} // namespace vellicor
