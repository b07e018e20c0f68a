/*
 * Adapts the database's repositories to the store that full-text resolution works against. Budget
 * and host-protection calls go to one repository with the caller's `now` and the calendar held
 * here, so a budget check and the charge after it follow the same local day boundaries. The
 * paper's full-text columns go to the other repository, without a calendar. Nothing is counted or
 * decided here: limits come from the caller and answers are passed back unchanged.
 */
#include "Retrieval/AppDatabaseFullTextStore.h"

#include "Storage/AppDatabase.h"
#include "Storage/FullTextBudgetRepository.h"
#include "Storage/PaperRepository.h"

namespace vellicor {

AppDatabaseFullTextStore::AppDatabaseFullTextStore(const std::shared_ptr<AppDatabase>& database,
                                                   LocalCalendar calendar)
    : m_budget(sharedPart(database, &AppDatabase::fullTextBudget))
    , m_papers(sharedPart(database, &AppDatabase::papers))
    , m_calendar(std::move(calendar)) {}

bool AppDatabaseFullTextStore::isUnpaywallLookupBudgetReached(int limit, Date now) {
    return m_budget->isUnpaywallLookupBudgetReached(limit, now, m_calendar);
}

// A false answer means the request must not be sent; the lookup turns it into
// UnpaywallBudgetExceeded.
bool AppDatabaseFullTextStore::consumeUnpaywallLookupBudget(int limit, Date now) {
    return m_budget->consumeUnpaywallLookupBudget(limit, now, m_calendar);
}

PDFHostProtectionState AppDatabaseFullTextStore::pdfHostProtectionState(const std::string& host, Date now) {
    return m_budget->pdfHostProtectionState(host, now, m_calendar);
}

PDFHostProtectionState AppDatabaseFullTextStore::recordPDFHostAttempt(const std::string& host,
                                                                      int manualIncrement, bool markHighRisk,
                                                                      std::optional<Date> retryAfterUntil,
                                                                      Date now) {
    return m_budget->recordPDFHostAttempt(host, manualIncrement, markHighRisk, retryAfterUntil, now,
                                          m_calendar);
}

void AppDatabaseFullTextStore::updatePDFHostProtection(const std::set<std::string>& hosts, bool markHighRisk,
                                                       std::optional<Date> retryAfterUntil, Date now) {
    m_budget->updatePDFHostProtection(hosts, markHighRisk, retryAfterUntil, now, m_calendar);
}

void AppDatabaseFullTextStore::updatePaperFullText(const FullTextResolutionResult& result,
                                                   const PaperRecord& paper) {
    m_papers->updatePaperFullText(result, paper);
}

} // namespace vellicor
