/*
 * Pins the stored form of a workflow run and the short text that names the model behind it.
 * digestRun gives a finished run with its optional fields set; the tests round-trip it, remove
 * parts or damage its JSON. The summary also depends on ModelLibraryRegistry, which is shared by
 * the whole process, so a guard class swaps in a known library for that test and puts the former
 * one back afterwards.
 */
#include "Domain/RunRecord.h"
#include "Domain/ModelLibraryRegistry.h"

#include "Platform/Json.h"
#include "Platform/Timestamp.h"

#include <gtest/gtest.h>

#include <functional>

namespace vellicor {
namespace {

RunRecord digestRun() {
    RunRecord run;
    run.id = 8;
    run.workflowID = "WF";
    run.kind = RunKind::digest;
    run.startedAt = parseTimestamp("2024-05-01T08:30:15.123Z").value();
    run.finishedAt = parseTimestamp("2024-05-01T08:40:00.000Z").value();
    run.status = RunStatus::partial;
    run.reportID = 12;
    run.llmContext = RunLLMContext{"mosswick_cloud", "auto", "https://cloud.example/v1"};
    // Kept as text inside the record, so the statistics are written as a JSON string and not as a
    // nested object.
    run.statsJSON = R"({"selectedCount":1})";
    run.errorMessage = "部分论文分析失败，已生成部分报告。";
    return run;
}

TEST(RunRecordTest, EnumerationTexts) {
    EXPECT_EQ(enumAllCases<RunKind>(),
              (std::vector{RunKind::fetch, RunKind::trackingImport, RunKind::digest, RunKind::deliver}));
    EXPECT_EQ(enumText(RunKind::trackingImport), "tracking_import");
    EXPECT_EQ(enumAllCases<RunStatus>(),
              (std::vector{RunStatus::running, RunStatus::succeeded, RunStatus::partial, RunStatus::failed,
                           RunStatus::interrupted}));
    // Kind texts are matched exactly, as the stored form is "tracking_import"; case, spaces,
    // hyphens and the case name all matter.
    for (const char* text : {"Fetch", " fetch", "tracking-import", "trackingImport"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(enumFromText<RunKind>(text), std::nullopt);
    }
    EXPECT_EQ(enumFromText<RunStatus>("interrupted"), RunStatus::interrupted);
    EXPECT_EQ(enumFromText<RunStatus>("Interrupted"), std::nullopt);
}

TEST(RunRecordTest, JSONRoundTrip) {
    const auto run = digestRun();
    const Json json = toJSON(run);
    EXPECT_EQ(json.at("kind"), "digest");
    EXPECT_EQ(json.at("status"), "partial");
    EXPECT_EQ(json.at("reportID"), 12);
    EXPECT_EQ(json.at("llmContext"), Json::parse(R"({"provider":"mosswick_cloud","model":"auto",
                                                      "baseURL":"https://cloud.example/v1"})"));
    EXPECT_EQ(decodeJSON<RunRecord>(encodeJSON(run)), run);

    // A run that has just begun: status and startedAt keep their construction defaults, and the
    // fields known only later have no key.
    RunRecord running;
    running.id = 9;
    running.workflowID = "WF";
    running.kind = RunKind::fetch;
    const Json runningJSON = toJSON(running);
    for (const char* key : {"finishedAt", "reportID", "llmContext", "statsJSON", "errorMessage"}) {
        EXPECT_FALSE(runningJSON.contains(key)) << key;
    }
    EXPECT_EQ(jsonValue<RunRecord>(runningJSON), running);

    // The address is optional within the context too, so it can vanish while llmContext itself
    // stays.
    auto noBaseURL = run;
    noBaseURL.llmContext->baseURL.reset();
    EXPECT_FALSE(toJSON(noBaseURL).at("llmContext").contains("baseURL"));
    EXPECT_EQ(decodeJSON<RunRecord>(encodeJSON(noBaseURL)), noBaseURL);
}

TEST(RunRecordTest, StrictReading) {
    struct Case {
        const char* name;
        std::function<void(Json&)> change;
    };
    // A damaged nested part is enough to refuse the run: a context without its model fails the
    // whole record. reportID may be absent, but the text "12" is not accepted as a number.
    const Case cases[] = {
        {"unknown kind", [](Json& j) { j["kind"] = "Fetch"; }},
        {"unknown status", [](Json& j) { j["status"] = "done"; }},
        {"missing startedAt", [](Json& j) { j.erase("startedAt"); }},
        {"reportId spelled otherwise",
         [](Json& j) {
             j["reportId"] = 12;
             j.erase("reportID");
             j.erase("workflowID");
         }},
        {"context without model", [](Json& j) { j["llmContext"].erase("model"); }},
        {"report id as text", [](Json& j) { j["reportID"] = "12"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json json = toJSON(digestRun());
        c.change(json);
        EXPECT_THROW(jsonValue<RunRecord>(json), JSONDecodeError);
    }
}

// Installs a library with a single provider while it lives and restores the former one when
// destroyed, even if an assertion leaves the test early. Without that, later tests in the same
// process would see the altered registry.
class RunLLMContextLibrary {
public:
    RunLLMContextLibrary()
        : m_saved(ModelLibraryRegistry::snapshot()) {
        // Works on a copy, so m_saved stays as it was and the document's other parts are kept;
        // only the provider list is replaced.
        ModelLibraryDocument document = m_saved;
        ModelLibraryProvider provider;
        provider.id = "deepseek";
        provider.displayName = "DeepSeek";
        document.providers = {provider};
        ModelLibraryRegistry::replace(document);
    }
    ~RunLLMContextLibrary() { ModelLibraryRegistry::replace(m_saved); }

private:
    // Filled in the initialiser list, before the constructor body calls replace, so it holds the
    // library from before the change.
    ModelLibraryDocument m_saved;
};

TEST(RunRecordTest, LLMContextSummaryText) {
    // Has to outlive the loop, because summaryText is called there and one case needs the
    // installed provider's display name.
    RunLLMContextLibrary library;
    struct Case {
        const char* name;
        RunLLMContext context;
        std::string expected;
    };
    // Provider and model are trimmed, blank parts are dropped and the rest is joined with " · ";
    // when both are blank the text is "未记录". The provider id is turned into a display name where
    // one is known, even for ids outside the installed library, and otherwise shown unchanged, as
    // with "my-server". The base address does not appear in the summary.
    const Case cases[] = {
        {"both empty", {"", "", std::nullopt}, "未记录"},
        {"blank provider", {"   ", "gpt", std::nullopt}, "gpt"},
        {"cloud display name", {"mosswick_cloud", "  auto  ", std::nullopt}, "Mosswick 云端自动模型 · auto"},
        {"library display name", {"deepseek", "deepseek-chat", "https://x"}, "DeepSeek · deepseek-chat"},
        {"unknown id is its own name", {"my-server", "", std::nullopt}, "my-server"},
        {"blank model", {"openai", " \n", std::nullopt}, "OpenAI（旧配置）"},
        {"blank both", {" ", "\t", std::nullopt}, "未记录"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.context.summaryText(), c.expected);
    }
}

} // namespace
} // namespace vellicor
