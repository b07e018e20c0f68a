/*
 * Turns a workflow's enabled subscription sources into stored papers and a run conclusion.
 * collect() queries the sources one after another through fetchWorks() and narrows each answer
 * with filterFetchedWorks(). It gathers the kept works in memory and writes them only after the
 * last source, so a cancellation or total failure before that point stores nothing. Query errors
 * become labelled texts that decide between success, partial success and a thrown AppError.
 */
#include "Pipeline/FetchRun.h"

#include "Domain/WorkflowConfiguration.h"
#include "Pipeline/RunFailureText.h"
#include "Platform/AppError.h"
#include "Platform/UnicodeText.h"
#include "Retrieval/OpenAlexClient.h"
#include "Storage/AppDatabase.h"
#include "Storage/CatalogRepository.h"
#include "Storage/PaperRepository.h"
#include "Storage/WorkflowRepository.h"

#include <algorithm>
#include <set>
#include <string_view>

namespace vellicor {
namespace {

// The kinds queried by ISSN. They skip the index filter, count as requested journals and are
// labelled by title or ISSN.
bool isJournalSourceKind(JournalSourceKind kind) {
    return kind == JournalSourceKind::manual || kind == JournalSourceKind::catalog;
}

// A present threshold is raised to 1: a window of 0 days or a minimum of 0
// citations would ask for nothing or for everything.
std::int64_t effectiveThreshold(const std::optional<std::int64_t>& value, std::int64_t fallback) {
    // A stored 0 gives 1, a stored 45 stays 45, and a missing value gives the fallback unchanged.
    return value ? std::max<std::int64_t>(*value, 1) : fallback;
}

// One sentence: each source's failure loses its own closing "。" so that
// "；" alone separates them, and the whole ends with one "。".
std::string joinedFetchFailures(const std::vector<std::string>& failures) {
    constexpr std::string_view fullStop = "。";
    std::string text = "以下订阅源抓取失败：";
    for (std::size_t i = 0; i < failures.size(); ++i) {
        std::string_view failure = failures[i];
        // Works on bytes: the stop is several UTF-8 bytes long, so its whole size is removed at
        // once. "A：x。" and "B：y" become "以下订阅源抓取失败：A：x；B：y。".
        while (failure.ends_with(fullStop)) {
            failure.remove_suffix(fullStop.size());
        }
        text += (i == 0 ? "" : "；");
        text += failure;
    }
    return text + std::string(fullStop);
}

// The distinct non-blank ids, each as fetched, in plain string order.
std::vector<std::string> distinctOpenAlexIDs(const std::vector<FetchedPaper>& works) {
    // A work returned by two sources appears once here. Ids are compared exactly, without
    // trimming.
    std::set<std::string> ids;
    for (const auto& work : works) {
        if (!isBlank(work.openAlexID)) {
            ids.insert(work.openAlexID);
        }
    }
    return {ids.begin(), ids.end()};
}

} // namespace

FetchRun::FetchRun(std::shared_ptr<AppDatabase> database,
                   std::shared_ptr<const OpenAlexClient> openAlexClient, NowFunction now)
    : m_database(std::move(database))
    , m_openAlexClient(std::move(openAlexClient))
    , m_now(std::move(now)) {}

RunConclusion<FetchSummary> FetchRun::collect(const std::string& workflowID, std::stop_token stop) const {
    const WorkflowConfiguration configuration = m_database->workflows().loadConfiguration(workflowID);
    std::vector<JournalSource> sources;
    std::copy_if(configuration.journalSources.begin(), configuration.journalSources.end(),
                 std::back_inserter(sources), [](const JournalSource& source) { return source.enabled; });
    // Returns before any query or write, and guarantees below that there is at least one source.
    if (sources.empty()) {
        return {FetchSummary::empty(), RunStatus::succeeded, std::nullopt};
    }

    std::vector<FetchedPaper> works;
    std::vector<std::string> failures;
    // Set together with the first entry of failures, so it holds a value whenever failures is not
    // empty.
    std::optional<AppError::Kind> firstFailureKind;
    for (const auto& source : sources) {
        std::vector<FetchedPaper> fetched;
        try {
            // Only the query sits inside the try block, so only its errors are charged to the
            // source.
            fetched = fetchWorks(source, stop);
        } catch (const CancellationError&) {
            throw;
        } catch (const std::exception& error) {
            failures.push_back(sourceLabel(source) + "：" + runFailureText(error));
            if (!firstFailureKind) {
                const auto* appError = dynamic_cast<const AppError*>(&error);
                // An exception that is not an AppError is classed as a network failure.
                firstFailureKind = appError ? appError->kind() : AppError::Kind::network;
            }
            continue;
        }
        // The catalogue lookup is the database's, not the source's: its
        // failure ends the run.
        auto kept = filterFetchedWorks(std::move(fetched), source);
        works.insert(works.end(), std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()));
    }
    // Each source adds at most one failure, so equal sizes mean that none succeeded. With three
    // sources and two failures the run goes on and ends partial.
    if (failures.size() == sources.size()) {
        throw AppError(*firstFailureKind, joinedFetchFailures(failures));
    }
    // Catches a stop that arrived after the last query, while nothing has been written yet.
    if (stop.stop_requested()) {
        throw CancellationError();
    }

    FetchSummary summary = m_database->papers().upsertFetchedPapers(works, workflowID, false);
    // Lists the works left after the index filter, not everything the queries returned.
    summary.fetchedOpenAlexIDs = distinctOpenAlexIDs(works);
    // The requested counts cover the enabled sources, including those whose query failed.
    summary.requestedSourceCount = static_cast<std::int64_t>(sources.size());
    // Counts by topic id, not by kind: a keyword source limited to a topic is included, one
    // without a topic is not.
    summary.requestedTopicCount =
        std::count_if(sources.begin(), sources.end(),
                      [](const JournalSource& source) { return !isBlank(source.topicID.value_or("")); });
    summary.requestedJournalCount =
        std::count_if(sources.begin(), sources.end(),
                      [](const JournalSource& source) { return isJournalSourceKind(source.sourceKind); });
    summary.requestedISSNCount = summary.requestedJournalCount;
    if (failures.empty()) {
        return {std::move(summary), RunStatus::succeeded, std::nullopt};
    }
    // The message must be built before failures is moved into the summary on the next line.
    std::string message = joinedFetchFailures(failures);
    summary.failedSources = std::move(failures);
    return {std::move(summary), RunStatus::partial, std::move(message)};
}

std::vector<FetchedPaper> FetchRun::fetchWorks(const JournalSource& source, std::stop_token stop) const {
    switch (source.sourceKind) {
    case JournalSourceKind::manual:
    case JournalSourceKind::catalog:
        return m_openAlexClient->fetchWorks(source.issn, stop);
    case JournalSourceKind::topicLatest:
        return m_openAlexClient->fetchWorks(
            source.topicID, source.keywordSubscription, TopicSubscriptionMode::latest,
            effectiveThreshold(source.latestWithinDays, defaultLatestWithinDays), m_now(), stop);
    case JournalSourceKind::topicClassic:
        return m_openAlexClient->fetchWorks(
            source.topicID, source.keywordSubscription, TopicSubscriptionMode::classic,
            effectiveThreshold(source.classicMinCitations, defaultClassicMinCitations), m_now(), stop);
    case JournalSourceKind::keywordSearch: {
        // collect() records this error, like one from validated(), as a failure of this source
        // alone.
        if (!source.keywordSubscription) {
            throw AppError::configuration("关键词订阅缺少表达式配置。");
        }
        // From here on the validated copy supplies mode, thresholds and query, not the stored
        // subscription.
        const KeywordSubscription subscription = source.keywordSubscription->validated();
        // For keyword sources the subscription's own mode chooses between latest and classic,
        // since the source kind does not tell.
        const bool classic = subscription.mode == KeywordSubscriptionMode::classic;
        // Only the chosen mode's threshold is read: classic without a stored minimum asks for 100
        // citations, latest with a stored 0 for 1 day.
        const std::int64_t threshold =
            classic ? effectiveThreshold(subscription.classicMinCitations, defaultClassicMinCitations)
                    : effectiveThreshold(subscription.latestWithinDays, defaultLatestWithinDays);
        return m_openAlexClient->fetchWorks(source.topicID, subscription,
                                            classic ? TopicSubscriptionMode::classic
                                                    : TopicSubscriptionMode::latest,
                                            threshold, m_now(), stop);
    }
    }
    // Reached only when the kind matches none of the cases above; the source then yields no works.
    return {};
}

std::vector<FetchedPaper> FetchRun::filterFetchedWorks(std::vector<FetchedPaper> works,
                                                       const JournalSource& source) const {
    // Journal sources return here, before any catalogue lookup.
    if (isJournalSourceKind(source.sourceKind)) {
        return works;
    }
    const auto allowedList = source.effectiveAllowedJournalIndices();
    const std::set<JournalIndex> allowed(allowedList.begin(), allowedList.end());

    std::vector<std::string> issns;
    // Many works share a journal, so each distinct ISSN is sent once, in order of first
    // appearance.
    std::set<std::string> seen;
    for (const auto& work : works) {
        if (seen.insert(work.issn).second) {
            issns.push_back(work.issn);
        }
    }
    const auto indices = m_database->catalogs().journalIndices(issns);

    std::vector<FetchedPaper> kept;
    for (auto& work : works) {
        // The catalogue keys its answer by the trimmed identifier.
        const auto found = indices.find(trimmed(work.issn));
        // A work whose ISSN the catalogue does not know is dropped, whatever indices are allowed.
        if (found == indices.end()) {
            continue;
        }
        // One common index is enough: with A and B allowed, a journal listed in B and C passes.
        const bool shares = std::any_of(found->second.begin(), found->second.end(),
                                        [&](JournalIndex index) { return allowed.contains(index); });
        if (shares) {
            // Moves the work out of the by-value parameter, which is not read again.
            kept.push_back(std::move(work));
        }
    }
    return kept;
}

// Falls back step by step when a name is blank, so a failure text always has some label.
std::string FetchRun::sourceLabel(const JournalSource& source) {
    if (isJournalSourceKind(source.sourceKind)) {
        const std::string issn = trimmed(source.issn);
        if (const auto title = trimmedOrNil(source.journalTitle)) {
            return *title + "（" + issn + "）";
        }
        return "ISSN " + issn;
    }
    if (source.sourceKind == JournalSourceKind::keywordSearch) {
        const auto expression = source.keywordSummary();
        return expression ? "关键词订阅“" + *expression + "”" : std::string("关键词订阅");
    }
    if (const auto name = trimmedOrNil(source.topicName)) {
        return "主题订阅“" + *name + "”";
    }
    // Without a name the topic id identifies the subscription; without either, only the generic
    // label remains.
    if (const auto topic = trimmedOrNil(source.topicID)) {
        return "主题订阅“" + *topic + "”";
    }
    return "主题订阅";
}

} // namespace vellicor
