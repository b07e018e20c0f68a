/*
 * Keeps two daily records in the database: how many Unpaywall lookups were made, and for each PDF
 * host the download attempts and the verdict on it. Rows are keyed by the local day derived from
 * `now`, so a new day starts with new rows and needs no reset. Lookups are checked and counted
 * together by the consuming method. Attempts and verdicts go through upserts that share one merge
 * clause, and an attempt returns the row as it stands after the merge.
 */
#include "Storage/FullTextBudgetRepository.h"

#include "Platform/LocalCalendar.h"
#include "Platform/Timestamp.h"
#include "Platform/URLComponents.h"
#include "Storage/DatabaseConnection.h"
#include "Storage/Internal/StoredValues.h"
#include "Storage/PDFHostProtectionState.h"
#include "Storage/SQLiteRowReader.h"

#include <algorithm>

namespace vellicor {

namespace {

// Today's lookups; no row or an unreadable count counts as none.
std::int64_t unpaywallLookupCount(SQLiteDatabase& database, const std::string& dayKey) {
    const auto rows =
        database.query("SELECT lookup_count FROM unpaywall_daily_usage WHERE day_key = ? LIMIT 1;", {dayKey});
    // The empty check must come before front(), which is undefined on an empty result.
    return rows.empty() ? 0 : SQLiteRowReader(rows.front(), "").integer("lookup_count").value_or(0);
}

// The merge shared by the attempt and the verdict writes. Stored timestamps
// all have one fixed form, so comparing them as text compares the times: the
// retry-after time only moves later and the high-risk mark only switches on.
constexpr const char* hostVerdictMerge =
    "    is_high_risk = CASE WHEN is_high_risk = 1 OR excluded.is_high_risk = 1 "
    "THEN 1 ELSE 0 END,\n"
    "    retry_after_until = CASE\n"
    "        WHEN excluded.retry_after_until IS NULL THEN retry_after_until\n"
    "        WHEN retry_after_until IS NULL THEN excluded.retry_after_until\n"
    "        WHEN excluded.retry_after_until >= retry_after_until "
    "THEN excluded.retry_after_until\n"
    "        ELSE retry_after_until\n"
    "    END,\n"
    "    updated_at = excluded.updated_at;";

} // namespace

FullTextBudgetRepository::FullTextBudgetRepository(DatabaseConnection& database)
    : m_database(database) {}

// Only reads, so an answer of false reserves nothing: another caller may take the last lookup
// before this one acts. consumeUnpaywallLookupBudget is the call that claims a lookup.
bool FullTextBudgetRepository::isUnpaywallLookupBudgetReached(int limit, Date now,
                                                              const LocalCalendar& calendar) {
    const auto dayKey = localDayKey(now, calendar);
    return m_database.withConnection([&](SQLiteDatabase& database) {
        // A limit of 0 or below is raised to 1, so it still leaves one lookup a day and cannot
        // switch lookups off. The consuming method applies the same floor, which keeps the two
        // answers in step.
        return unpaywallLookupCount(database, dayKey) >= std::max(limit, 1);
    });
}

// True means the lookup is already counted, so call this before the request. Nothing in this class
// gives a counted lookup back, even if the request then fails.
bool FullTextBudgetRepository::consumeUnpaywallLookupBudget(int limit, Date now,
                                                            const LocalCalendar& calendar) {
    const auto effectiveLimit = std::max(limit, 1);
    const auto dayKey = localDayKey(now, calendar);
    const auto nowText = formatTimestamp(now);
    // Checking and counting in one write transaction: two resolvers can
    // never both take the last lookup of the day.
    return m_database.withTransaction([&](SQLiteDatabase& database) {
        // With a limit of 3, the first three calls read 0, 1 and 2 and leave 1, 2 and 3 behind;
        // the fourth reads 3 and returns false without writing.
        if (unpaywallLookupCount(database, dayKey) >= effectiveLimit) {
            return false;
        }
        // The day's first lookup inserts the row with a count of 1; later ones hit the conflict on
        // day_key and add 1 to the stored count.
        database.execute("INSERT INTO unpaywall_daily_usage (day_key, lookup_count, updated_at)\n"
                         "VALUES (?, 1, ?)\n"
                         "ON CONFLICT(day_key) DO UPDATE SET\n"
                         "    lookup_count = lookup_count + 1,\n"
                         "    updated_at = excluded.updated_at;",
                         {dayKey, nowText});
        return true;
    });
}

namespace {

// Works on a connection whose lock the caller already holds, which lets recordPDFHostAttempt read
// the row back within the same hold as its write.
PDFHostProtectionState storedHostProtectionState(SQLiteDatabase& database, const std::string& host, Date now,
                                                 const LocalCalendar& calendar) {
    PDFHostProtectionState state;
    state.host = hostKey(host);
    state.dayKey = localDayKey(now, calendar);
    // A blank host still gets a state carrying today's day key, so callers have no special case to
    // handle.
    if (state.host.empty()) {
        return state;
    }
    const auto rows = database.query("SELECT host, day_key, total_attempt_count, manual_attempt_count, "
                                     "is_high_risk, retry_after_until\n"
                                     "FROM pdf_host_daily_state\n"
                                     "WHERE day_key = ? AND host = ?\n"
                                     "LIMIT 1;",
                                     {state.dayKey, state.host});
    // No row means no attempt or verdict was recorded for this host today; the state then holds
    // just the host and day keys beside its defaults.
    if (rows.empty()) {
        return state;
    }
    const SQLiteRowReader reader(rows.front(), "");
    state.host = reader.text("host").value_or(state.host);
    state.dayKey = reader.text("day_key").value_or(state.dayKey);
    state.totalAttemptCount = reader.integer("total_attempt_count").value_or(0);
    state.manualAttemptCount = reader.integer("manual_attempt_count").value_or(0);
    // A null or unreadable flag compares unequal to 1 and therefore reads as not high risk.
    state.isHighRisk = reader.integer("is_high_risk") == 1;
    if (const auto retryAfter = reader.text("retry_after_until")) {
        state.retryAfterUntil = parseTimestamp(*retryAfter);
    }
    return state;
}

} // namespace

PDFHostProtectionState FullTextBudgetRepository::pdfHostProtectionState(const std::string& host, Date now,
                                                                        const LocalCalendar& calendar) {
    return m_database.withConnection(
        [&](SQLiteDatabase& database) { return storedHostProtectionState(database, host, now, calendar); });
}

PDFHostProtectionState FullTextBudgetRepository::recordPDFHostAttempt(const std::string& host,
                                                                      int manualIncrement, bool markHighRisk,
                                                                      std::optional<Date> retryAfterUntil,
                                                                      Date now,
                                                                      const LocalCalendar& calendar) {
    // The normalised host is the row's key, so " Example.org" and "example.org" share one row and
    // one count.
    const auto normalized = hostKey(host);
    return m_database.withConnection([&](SQLiteDatabase& database) {
        // Checked before the insert, as a blank key would otherwise gather the attempts of
        // unrelated calls in one row.
        if (normalized.empty()) {
            return storedHostProtectionState(database, normalized, now, calendar);
        }
        // One statement, so concurrent attempts can never lose an increment.
        // The increment is 0 or 1: a count never shrinks.
        database.execute(std::string("INSERT INTO pdf_host_daily_state (day_key, host, total_attempt_count, "
                                     "manual_attempt_count, is_high_risk, retry_after_until, updated_at)\n"
                                     "VALUES (?, ?, 1, ?, ?, ?, ?)\n"
                                     "ON CONFLICT(day_key, host) DO UPDATE SET\n"
                                     "    total_attempt_count = total_attempt_count + 1,\n"
                                     "    manual_attempt_count = manual_attempt_count + "
                                     "excluded.manual_attempt_count,\n") +
                             hostVerdictMerge,
                         {localDayKey(now, calendar), normalized, manualIncrement > 0 ? 1 : 0,
                          SQLiteValue::boolean(markHighRisk), timestampValue(retryAfterUntil),
                          formatTimestamp(now)});
        // Returns the merged row, not the arguments: if the host was marked high risk earlier
        // today, the result says so even when this call passed markHighRisk as false.
        return storedHostProtectionState(database, normalized, now, calendar);
    });
}

// Merging cannot weaken a verdict already in today's row. With a stored retry-after time of 10:00,
// passing 09:00 or none keeps 10:00, while 11:00 replaces it.
void FullTextBudgetRepository::updatePDFHostProtection(const std::set<std::string>& hosts, bool markHighRisk,
                                                       std::optional<Date> retryAfterUntil, Date now,
                                                       const LocalCalendar& calendar) {
    // Hosts that differ only in case or outer spaces fall together here, so each row is written
    // once.
    std::set<std::string> normalizedHosts;
    for (const auto& host : hosts) {
        if (auto normalized = hostKey(host); !normalized.empty()) {
            normalizedHosts.insert(std::move(normalized));
        }
    }
    // Leaves before a write transaction is opened for nothing.
    if (normalizedHosts.empty()) {
        return;
    }
    // The values are computed once, so the rows of one call share the same day and update time.
    const auto dayKey = localDayKey(now, calendar);
    const auto nowText = formatTimestamp(now);
    const auto retryAfter = timestampValue(retryAfterUntil);
    // A host without a row today starts with both counts at 0. For an existing row the update
    // consists of the merge clause alone, which leaves its counts untouched.
    const auto sql = std::string("INSERT INTO pdf_host_daily_state (day_key, host, total_attempt_count, "
                                 "manual_attempt_count, is_high_risk, retry_after_until, updated_at)\n"
                                 "VALUES (?, ?, 0, 0, ?, ?, ?)\n"
                                 "ON CONFLICT(day_key, host) DO UPDATE SET\n") +
                     hostVerdictMerge;
    // If one host's statement throws, the rows already written for earlier hosts are rolled back
    // too.
    m_database.withTransaction([&](SQLiteDatabase& database) {
        for (const auto& host : normalizedHosts) {
            database.execute(sql, {dayKey, host, SQLiteValue::boolean(markHighRisk), retryAfter, nowText});
        }
    });
}

} // namespace vellicor
