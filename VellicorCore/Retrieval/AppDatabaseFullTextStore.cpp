#include "Retrieval/AppDatabaseFullTextStore.h"

#include "Storage/AppDatabase.h"

namespace vellicor {

AppDatabaseFullTextStore::AppDatabaseFullTextStore(std::shared_ptr<AppDatabase> database,
                                                   LocalCalendar calendar)
    : m_database(std::move(database))
    , m_calendar(std::move(calendar)) {}

bool AppDatabaseFullTextStore::isUnpaywallLookupBudgetReached(int limit, Date now) {
    return m_database->isUnpaywallLookupBudgetReached(limit, now, m_calendar);
}

bool AppDatabaseFullTextStore::consumeUnpaywallLookupBudget(int limit, Date now) {
    return m_database->consumeUnpaywallLookupBudget(limit, now, m_calendar);
}

PDFHostProtectionState AppDatabaseFullTextStore::pdfHostProtectionState(const std::string& host, Date now) {
    return m_database->pdfHostProtectionState(host, now, m_calendar);
}

PDFHostProtectionState AppDatabaseFullTextStore::recordPDFHostAttempt(const std::string& host,
                                                                      int manualIncrement, bool markHighRisk,
                                                                      std::optional<Date> retryAfterUntil,
                                                                      Date now) {
    return m_database->recordPDFHostAttempt(host, manualIncrement, markHighRisk, retryAfterUntil, now,
                                            m_calendar);
}

void AppDatabaseFullTextStore::updatePDFHostProtection(const std::set<std::string>& hosts, bool markHighRisk,
                                                       std::optional<Date> retryAfterUntil, Date now) {
    m_database->updatePDFHostProtection(hosts, markHighRisk, retryAfterUntil, now, m_calendar);
}

void AppDatabaseFullTextStore::updatePaperFullText(const FullTextResolutionResult& result,
                                                   const PaperRecord& paper) {
    m_database->updatePaperFullText(result, paper);
}

} // namespace vellicor
