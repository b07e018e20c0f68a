#pragma once

#include "Domain/FetchSummary.h"
#include "Domain/FetchedPaper.h"
#include "Domain/JournalSource.h"
#include "Pipeline/RunConclusion.h"
#include "Platform/Clock.h"

#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace vellicor {

class AppDatabase;
class OpenAlexClient;

// The work of a fetch run inside its run row: one OpenAlex query per enabled
// subscription source of the workflow, in stored order, the topic and
// keyword results narrowed to the allowed journal indices of the catalogue,
// and every kept work stored in one database call.
//
// A source whose query fails (a dead ISSN, an invalid subscription, an
// unreadable answer) fails only itself: the other sources' works are still
// stored, the run ends "partial" and the summary and message name the failed
// sources. When every source fails the run fails. Cancellation and storage
// failures always fail the run.
//
// Holds no mutable state; blocking; any thread.
class FetchRun {
public:
    // Threshold of a topic or keyword source that stores none.
    static constexpr std::int64_t defaultLatestWithinDays = 30;
    static constexpr std::int64_t defaultClassicMinCitations = 100;

    // `now` is read when a source's query starts (the reference date of its
    // day window).
    FetchRun(std::shared_ptr<AppDatabase> database, std::shared_ptr<const OpenAlexClient> openAlexClient,
             NowFunction now);

    // Loads the workflow's configuration and fetches, filters and stores its
    // sources' works. Succeeded (all counts 0 without an enabled source),
    // or partial with "以下订阅源抓取失败：…" when some sources failed. Throws
    // AppError (the message naming every failed source) when all of them
    // failed, the storage's AppError ("找不到指定工作流。" for an unknown id),
    // and CancellationError; nothing is stored then.
    RunConclusion<FetchSummary> collect(const std::string& workflowID, std::stop_token stop = {}) const;

    // One OpenAlex query for the source, by its kind: the ISSN's newest
    // works, or a topic or keyword subscription (latest within N days, or
    // cited at least N times) with the source's threshold raised to at least
    // 1. Throws AppError::configuration "关键词订阅缺少表达式配置。" for a
    // keyword source without a subscription, the subscription's own error,
    // and the client's failures.
    std::vector<FetchedPaper> fetchWorks(const JournalSource& source, std::stop_token stop = {}) const;

    // Journal sources keep every work. Topic and keyword sources keep the
    // works whose ISSN belongs to a catalogue journal of an allowed index
    // (all four when the source allows none), in their order; one catalogue
    // lookup per call. Throws the storage's AppError.
    std::vector<FetchedPaper> filterFetchedWorks(std::vector<FetchedPaper> works,
                                                 const JournalSource& source) const;

    const OpenAlexClient& openAlexClient() const { return *m_openAlexClient; }

    // How a failure names the source: "Nature（0028-0836）" or "ISSN 0028-0836"
    // for a journal, "主题订阅“…”" or "关键词订阅“…”" for a theme.
    static std::string sourceLabel(const JournalSource& source);

private:
    std::shared_ptr<AppDatabase> m_database;
    std::shared_ptr<const OpenAlexClient> m_openAlexClient;
    NowFunction m_now;
};

} // namespace vellicor
