/*
 * Checks what the dashboard presenter makes of a hand-built state: header, counter tiles, run
 * panel, schedule, failure list, trend, recent reports and footer. The helpers at the top fix the
 * clock and build one idle, selected workflow plus the run, job and paper records that tests add
 * to it. A typical test takes a fresh state, changes a few fields, calls `present` with the fixed
 * time and compares the returned view's texts, flags and numbers. Larger tests drive this from
 * tables of rows, so a new case is usually a new row. Expected texts depend on the fixed time, the
 * Shanghai zone and the defaults in `presenterTestState`, so changing one of those shifts
 * expectations in several tests.
 */
#include "Views/Dashboard/DashboardPresenter.h"

#include "DashboardTestState.h"
#include "Shell/UserFacingMessage.h"

#include <array>
#include <chrono>
#include <set>
#include <string>

#include <gtest/gtest.h>

using namespace vellicor;
using namespace std::chrono_literals;
using vellicor::test::DashboardTestState;

namespace {

// 2026-12-17 09:30 in Shanghai, a Thursday.
Date presenterTestNow() {
    // The same instant is 01:30 UTC. Three hours earlier it is still the 17th in Shanghai but
    // already the 16th in UTC, so the tile test that goes back 3h also notices a date formatted in
    // the wrong zone.
    return dateFromMilliseconds(1'797'471'000'000);
}

// Builds the summary JSON of a fetch run by hand. The fetched count is the sum of both arguments,
// so 18 inserted and 13 updated give 31 fetched, a number that differs from either part and would
// show up if the wrong field were read.
std::string presenterTestFetchStats(std::int64_t inserted, std::int64_t updated) {
    // The two raw literals are joined before the first `+` runs, so that `+` already works on a
    // `const char*` and a `std::string`. The keys must match what the presenter's side parses, or
    // the counts turn unreadable.
    return R"({"requestedSourceCount":2,"requestedTopicCount":0,"requestedJournalCount":2,"requestedISSNCount":2,)"
           R"("fetchedWorkCount":)" +
           std::to_string(inserted + updated) + R"(,"insertedCount":)" + std::to_string(inserted) +
           R"(,"updatedCount":)" + std::to_string(updated) + R"(,"skippedDeliveredCount":0})";
}

// A selected workflow with nothing stored yet, after the launch.
DashboardTestState presenterTestState() {
    // The state starts with the launch already finished, so buttons are not held back unless a row
    // sets `isBootstrappingApp` again.
    DashboardTestState state;
    WorkflowRecord workflow;
    // `presenterTestRun` stamps the same id on its runs; change both together so that the runs
    // still belong to the selected workflow.
    workflow.id = "w1";
    workflow.name = "神经科学";
    // Enabled, at 06:05, every 2 days; the schedule test expects this to read as 隔天 06:05.
    workflow.fetchSchedule = FetchSchedule(true, 6, 5, 2);
    workflow.digestSchedule = DailySchedule(
        true, 14, 47, {ScheduleWeekday::monday, ScheduleWeekday::wednesday, ScheduleWeekday::friday});
    // Has to come before any use of `selectedWorkflow()`, which takes the front of the workflow
    // list and needs it to be non-empty.
    state.selectWorkflow(workflow);
    // Both next-run texts are plain strings set by hand, not derived from the schedules above. A
    // test that changes a schedule must set the matching text itself.
    state.pipeline.nextFetchDescription = "2026-12-19 06:05";
    state.pipeline.nextDigestDescription = "2026-12-18 14:47";
    state.setEnabledSourceCount(3);
    state.workflows.batchSize = 8;
    return state;
}

// `finishedAt` and `statsJSON` stay at their defaults, which suits a running row. Tests that need
// a completed fetch fill in both afterwards.
RunRecord presenterTestRun(std::int64_t id, RunKind kind, RunStatus status, Date startedAt) {
    RunRecord run;
    run.id = id;
    run.workflowID = "w1";
    run.kind = kind;
    run.status = status;
    run.startedAt = startedAt;
    return run;
}

// Makes one job record per paper of a digest run, in the order succeeded, failed, then unfinished.
// The last group gets the status `running`, so it counts towards the total but not towards the
// finished papers.
std::vector<DigestPaperJobRecord> presenterTestJobs(std::int64_t runID, int succeeded, int failed,
                                                    int waiting) {
    std::vector<DigestPaperJobRecord> jobs;
    auto add = [&](int count, DigestPaperJobStatus status) {
        for (int index = 0; index < count; ++index) {
            DigestPaperJobRecord job;
            // Ids continue across the three calls because they come from the size of the shared
            // vector: 5, 2 and 5 jobs get the ids 1–5, 6–7 and 8–12 without duplicates.
            job.id = static_cast<std::int64_t>(jobs.size()) + 1;
            job.runID = runID;
            job.status = status;
            jobs.push_back(job);
        }
    };
    add(succeeded, DigestPaperJobStatus::succeeded);
    add(failed, DigestPaperJobStatus::failed);
    add(waiting, DigestPaperJobStatus::running);
    return jobs;
}

// The title is derived from the id, so an expected row can be written from the id alone. An
// `error` of `std::nullopt` stands for a failure without a stored reason.
PaperRecord presenterTestFailedPaper(std::int64_t id, PaperState state, std::optional<std::string> error) {
    PaperRecord paper;
    paper.id = id;
    paper.citation.title = "Paper " + std::to_string(id);
    paper.state = state;
    paper.lastError = std::move(error);
    return paper;
}

} // namespace

TEST(DashboardPresenterTest, HeaderAndRunButtonsFollowTheRunFlags) {
    struct Row {
        const char* name;
        // A plain function pointer, so the row lambdas cannot capture anything. Whatever a case
        // needs must be reached through the state passed in.
        void (*change)(DashboardTestState&);
        std::optional<QString> eyebrow;
        QString fetchText;
        bool fetchEnabled;
        QString reportText;
        bool reportEnabled;
    };
    // The report button needs queued papers, so the busy rows set `queuedCount` to 4. Without that
    // the button would be disabled anyway and the rows would not show that the run flag blocks it.
    // Only the button whose own task runs changes its text; the other one is just disabled.
    const std::array rows{
        Row{"idle with queued papers", [](DashboardTestState& s) { s.pipeline.queuedCount = 4; },
            QStringLiteral("神经科学"), QStringLiteral("抓取新文献"), true, QStringLiteral("生成并推送报告"),
            true},
        Row{"nothing queued", [](DashboardTestState&) {}, QStringLiteral("神经科学"),
            QStringLiteral("抓取新文献"), true, QStringLiteral("生成并推送报告"), false},
        Row{"launch still running",
            [](DashboardTestState& s) {
                s.pipeline.queuedCount = 4;
                s.startup.isBootstrappingApp = true;
            },
            QStringLiteral("神经科学"), QStringLiteral("抓取新文献"), false, QStringLiteral("生成并推送报告"),
            false},
        Row{"fetching",
            [](DashboardTestState& s) {
                s.pipeline.queuedCount = 4;
                s.pipeline.isFetching = true;
            },
            QStringLiteral("神经科学"), QStringLiteral("抓取中…"), false, QStringLiteral("生成并推送报告"),
            false},
        Row{"digesting",
            [](DashboardTestState& s) {
                s.pipeline.queuedCount = 4;
                s.pipeline.isDigesting = true;
            },
            QStringLiteral("神经科学"), QStringLiteral("抓取新文献"), false, QStringLiteral("报告生成中…"),
            false},
        Row{"retrying deliveries",
            [](DashboardTestState& s) {
                s.pipeline.queuedCount = 4;
                s.pipeline.isRetryingDeliveries = true;
            },
            QStringLiteral("神经科学"), QStringLiteral("抓取新文献"), false, QStringLiteral("生成并推送报告"),
            false},
        Row{"no workflow", [](DashboardTestState& s) { s.workflows.selectedWorkflowID.reset(); },
            std::nullopt, QStringLiteral("抓取新文献"), true, QStringLiteral("生成并推送报告"), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new state per row keeps the flags of one case from leaking into the next.
        auto state = presenterTestState();
        row.change(state);
        const auto view = state.present(presenterTestNow());
        EXPECT_EQ(view.title, QStringLiteral("仪表盘"));
        EXPECT_EQ(view.date, QStringLiteral("2026年12月17日 星期四"));
        // Compares optionals: with no workflow selected the eyebrow must be absent, not an empty
        // string.
        EXPECT_EQ(view.eyebrow, row.eyebrow);
        EXPECT_EQ(view.fetchButton, (DashboardButtonView{row.fetchText, row.fetchEnabled}));
        EXPECT_EQ(view.reportButton, (DashboardButtonView{row.reportText, row.reportEnabled}));
    }
}

TEST(DashboardPresenterTest, CounterTilesOfANewAndOfAStockedWorkflow) {
    // With no fetch on record the first tile shows a dash, while the other four show a real zero.
    // The dash means "unknown" and must not be merged with 0.
    const auto fresh = presenterTestState().present(presenterTestNow());
    const std::array<QString, 5> freshValues{QStringLiteral("—"), QStringLiteral("0"), QStringLiteral("0"),
                                             QStringLiteral("0"), QStringLiteral("0")};
    for (std::size_t index = 0; index < freshValues.size(); ++index) {
        EXPECT_EQ(fresh.tiles[index].value, freshValues[index]) << index;
    }
    EXPECT_EQ(fresh.tiles[0].detail, QStringLiteral("尚无抓取记录"));
    EXPECT_EQ(fresh.tiles[2].detail, QStringLiteral("其中 0 篇需处理"));
    EXPECT_EQ(fresh.tiles[4].detail, QStringLiteral("共生成 0 份"));
    EXPECT_TRUE(fresh.showsFirstSteps);
    EXPECT_FALSE(fresh.failures.visible);

    // The figures are picked so that each tile's source can be told apart, and most are above 999
    // to show where digits are grouped. Tile values are grouped (1,234), but the numbers inside
    // detail texts are not (1002, 2345).
    auto state = presenterTestState();
    state.pipeline.dashboardMetrics.totalPapers = 1234;
    state.pipeline.dashboardMetrics.deliveredPapers = 1300; // more than stored, after deletions
    state.pipeline.dashboardMetrics.totalReports = 2345;
    state.pipeline.dashboardMetrics.deliveredReports = 1001;
    auto fetch = presenterTestRun(5, RunKind::fetch, RunStatus::succeeded, presenterTestNow() - 3h);
    // Start and end differ by two minutes so that the detail text reveals which one is used: 09:30
    // minus 3h plus 2min gives 06:32, the end time.
    fetch.finishedAt = presenterTestNow() - 3h + 2min;
    fetch.statsJSON = presenterTestFetchStats(18, 13);
    state.pipeline.dashboardMetrics.latestFetch = fetch;
    state.pipeline.analysisFailedCount = 1000;
    state.pipeline.deliveryFailedCount = 2;
    const auto stocked = state.present(presenterTestNow());
    // Only inserted papers count here: 18, not the 31 that were fetched.
    EXPECT_EQ(stocked.tiles[0].value, QStringLiteral("18"));
    EXPECT_EQ(stocked.tiles[0].detail, QStringLiteral("2026年12月17日 06:32"));
    EXPECT_EQ(stocked.tiles[1].value, QStringLiteral("1,234"));
    EXPECT_EQ(stocked.tiles[1].accessibleName, QStringLiteral("累计入库，1,234篇，查看详情"));
    EXPECT_EQ(stocked.tiles[2].value, QStringLiteral("0"));
    // The sum of both failure counts, 1000 + 2. The tile's value stays 0 because failed papers are
    // not part of `queuedCount`.
    EXPECT_EQ(stocked.tiles[2].detail, QStringLiteral("其中 1002 篇需处理"));
    EXPECT_EQ(stocked.tiles[3].value, QStringLiteral("1,300"));
    EXPECT_EQ(stocked.tiles[4].value, QStringLiteral("1,001"));
    EXPECT_EQ(stocked.tiles[4].detail, QStringLiteral("共生成 2345 份"));
    EXPECT_FALSE(stocked.showsFirstSteps);

    // Covers the first four tiles, which open the paper list with a filter. The fifth opens the
    // reports instead and is checked separately below the loop.
    const std::array<PaperPoolFilter, 4> filters{PaperPoolFilter::recentFetch, PaperPoolFilter::all,
                                                 PaperPoolFilter::pending, PaperPoolFilter::delivered};
    for (std::size_t index = 0; index < filters.size(); ++index) {
        EXPECT_EQ(stocked.tiles[index].paperFilter, filters[index]) << index;
        EXPECT_FALSE(stocked.tiles[index].opensReports) << index;
    }
    EXPECT_TRUE(stocked.tiles[4].opensReports);

    // A summary that cannot be read keeps the end time as detail.
    state.pipeline.dashboardMetrics.latestFetch->statsJSON = "{\"insertedCount\": \"many\"";
    // The text is cut off before its closing brace and holds a word where a count belongs. The
    // tile must fall back to the dash rather than 0, and the run panel must drop its latest-fetch
    // line, since neither has a number to show.
    const auto unreadable = state.present(presenterTestNow());
    EXPECT_EQ(unreadable.tiles[0].value, QStringLiteral("—"));
    EXPECT_EQ(unreadable.tiles[0].detail, QStringLiteral("2026年12月17日 06:32"));
    EXPECT_FALSE(unreadable.run.latestFetchLine);
}

TEST(DashboardPresenterTest, RunPanelInEachRunState) {
    struct Row {
        const char* name;
        void (*change)(DashboardTestState&);
        QString badge;
        QString title;
        QString elapsed;
        // A determinate bar and the spinner are alternatives: the bar needs a known number of
        // jobs, the spinner covers active runs without one, and an idle panel shows neither.
        bool progressBar;
        int progressValue;
        int progressTotal;
        QString progressText;
        bool spinner;
        std::optional<QString> latestFetchLine;
        QString footer;
    };
    const QString idleFooter = QStringLiteral("自动与手动操作共用现有工作流");
    const QString busyFooter = QStringLiteral("运行数据持续更新");
    const std::array rows{
        Row{"new workflow",
            [](DashboardTestState&) {},
            QStringLiteral("等待下次计划"),
            QStringLiteral("0 篇文献，等待下一份报告"),
            {},
            false,
            0,
            0,
            {},
            false,
            std::nullopt,
            idleFooter},
        Row{"idle after a fetch",
            [](DashboardTestState& s) {
                // The queue count feeds the title and the fetch summary feeds the extra line, so
                // the three numbers 9, 7 and 3 differ to keep the sources apart.
                s.pipeline.queuedCount = 9;
                auto fetch =
                    presenterTestRun(5, RunKind::fetch, RunStatus::succeeded, presenterTestNow() - 1h);
                fetch.finishedAt = presenterTestNow() - 1h;
                fetch.statsJSON = presenterTestFetchStats(7, 3);
                s.pipeline.dashboardMetrics.latestFetch = fetch;
            },
            QStringLiteral("等待下次计划"),
            QStringLiteral("9 篇文献，等待下一份报告"),
            {},
            false,
            0,
            0,
            {},
            false,
            QStringLiteral("最近抓取：新增 7 篇 · 更新 3 篇"),
            idleFooter},
        Row{"fetching",
            [](DashboardTestState& s) {
                s.pipeline.isFetching = true;
                // 252 seconds are 4.2 minutes, shown as 4.
                s.pipeline.recentRuns = {
                    presenterTestRun(6, RunKind::fetch, RunStatus::running, presenterTestNow() - 252s)};
            },
            QStringLiteral("抓取"),
            QStringLiteral("正在抓取"),
            QStringLiteral("已运行 4 分钟 · 当前工作流"),
            false,
            0,
            0,
            {},
            true,
            std::nullopt,
            busyFooter},
        Row{"digesting with jobs",
            [](DashboardTestState& s) {
                s.pipeline.isDigesting = true;
                s.pipeline.recentRuns = {
                    presenterTestRun(7, RunKind::digest, RunStatus::running, presenterTestNow() - 60s)};
                // The map key must equal the id of the running run, otherwise the panel has no
                // jobs to count. With 5 succeeded, 2 failed and 5 unfinished, progress is 7 of 12:
                // failures count as finished, and only the text separates out the 5 successes.
                s.pipeline.digestJobsByRunID[7] = presenterTestJobs(7, 5, 2, 5);
            },
            QStringLiteral("摘要"), QStringLiteral("正在摘要"), QStringLiteral("已运行 1 分钟 · 当前工作流"),
            true, 7, 12, QStringLiteral("分析完成 7 / 12 篇 · 成功 5 篇"), false, std::nullopt, busyFooter},
        Row{"digest before its jobs are written",
            [](DashboardTestState& s) {
                // A digest run with no entry in the job map yet. The total is unknown, so the
                // spinner replaces the bar instead of a bar at 0 of 0. At 59 seconds the elapsed
                // time still reads 0 minutes.
                s.pipeline.isDigesting = true;
                s.pipeline.recentRuns = {
                    presenterTestRun(7, RunKind::digest, RunStatus::running, presenterTestNow() - 59s)};
            },
            QStringLiteral("摘要"),
            QStringLiteral("正在摘要"),
            QStringLiteral("已运行 0 分钟 · 当前工作流"),
            false,
            0,
            0,
            {},
            true,
            std::nullopt,
            busyFooter},
        Row{"a run of another workflow",
            [](DashboardTestState& s) {
                // The busy flag is set but `recentRuns` has no running row. The badge reports that
                // something runs, while title, elapsed time and footer stay as in the idle case
                // because there is no run to describe.
                s.pipeline.isDigesting = true;
                s.pipeline.queuedCount = 2;
            },
            QStringLiteral("任务运行中"),
            QStringLiteral("2 篇文献，等待下一份报告"),
            {},
            false,
            0,
            0,
            {},
            false,
            std::nullopt,
            idleFooter},
        Row{"two rows running, the latest start wins",
            [](DashboardTestState& s) {
                // No busy flag is set here, so a running row alone is enough to make the panel
                // active. Run 9 starts 30 seconds after the fixed time, which makes it the latest
                // start and also checks that its negative elapsed time is shown as 0.
                s.pipeline.recentRuns = {
                    presenterTestRun(9, RunKind::trackingImport, RunStatus::running,
                                     presenterTestNow() + 30s),
                    presenterTestRun(8, RunKind::deliver, RunStatus::running, presenterTestNow() - 10min)};
            },
            QStringLiteral("主动追踪入库"),
            QStringLiteral("正在主动追踪入库"),
            QStringLiteral("已运行 0 分钟 · 当前工作流"),
            false,
            0,
            0,
            {},
            true,
            std::nullopt,
            busyFooter},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto state = presenterTestState();
        row.change(state);
        const auto run = state.present(presenterTestNow()).run;
        EXPECT_EQ(run.badge, row.badge);
        EXPECT_EQ(run.title, row.title);
        EXPECT_EQ(run.elapsed, row.elapsed);
        // Start time and elapsed text must appear together. Each row's `elapsed` therefore also
        // states whether a run is expected to be active.
        EXPECT_EQ(run.activeRunStartedAt.has_value(), !row.elapsed.isEmpty());
        EXPECT_EQ(run.showsProgressBar, row.progressBar);
        EXPECT_EQ(run.progressValue, row.progressValue);
        EXPECT_EQ(run.progressTotal, row.progressTotal);
        EXPECT_EQ(run.progressText, row.progressText);
        EXPECT_EQ(run.showsSpinner, row.spinner);
        EXPECT_EQ(run.latestFetchLine, row.latestFetchLine);
        EXPECT_EQ(run.footer, row.footer);
        // The text about the next report is only fixed for panels without an active run; the 8 in
        // it is the batch size from `presenterTestState`.
        if (!run.activeRunStartedAt) {
            EXPECT_EQ(run.batchLine, QStringLiteral("下一份报告最多选入 8 篇，按当前配置分析并推送。"));
        }
    }
}

TEST(DashboardPresenterTest, ElapsedMinutesRoundDownAndNeverGoBelowZero) {
    // Each pair holds how long ago the run started and the minutes expected. The first two sit on
    // both sides of the one-minute edge, the negative one is a start 5 seconds in the future, and
    // 7'200'500ms is 120 minutes plus half a second, which rounds down.
    const std::array<std::pair<std::chrono::milliseconds, std::int64_t>, 5> rows{{
        {59'999ms, 0},
        {60'000ms, 1},
        {252'000ms, 4},
        {-5'000ms, 0},
        {7'200'500ms, 120},
    }};
    for (const auto& [since, minutes] : rows) {
        SCOPED_TRACE(since.count());
        EXPECT_EQ(DashboardPresenter::elapsedMinutes(presenterTestNow() - since, presenterTestNow()),
                  minutes);
    }
}

TEST(DashboardPresenterTest, SchedulePanelShowsTheStoredPlan) {
    // Kept for the end of the test, where its footer is compared with that of a state without a
    // workflow.
    const auto planned = presenterTestState().present(presenterTestNow()).schedule;
    EXPECT_TRUE(planned.editEnabled);
    // Fatal on purpose: `rows` is optional, and the lines below dereference it.
    ASSERT_TRUE(planned.rows);
    EXPECT_EQ((*planned.rows)[0],
              (DashboardScheduleRowView{
                  QStringLiteral("抓取新文献"), QStringLiteral("06:05"), QStringLiteral("隔天 06:05"),
                  QStringLiteral("下次：2026-12-19 06:05"), QStringLiteral("已开启"), true}));
    EXPECT_EQ(
        (*planned.rows)[1],
        (DashboardScheduleRowView{QStringLiteral("生成并推送报告"), QStringLiteral("14:47"),
                                  QStringLiteral("周一、周三、周五 14:47"),
                                  QStringLiteral("下次：2026-12-18 14:47"), QStringLiteral("已开启"), true}));
    EXPECT_EQ(planned.footer, QStringLiteral("Asia/Shanghai · 应用保持运行且电脑唤醒时执行"));

    struct Row {
        const char* name;
        void (*change)(DashboardTestState&);
        DashboardScheduleRowView fetch;
    };
    const std::array rows{
        Row{"fetch switched off",
            [](DashboardTestState& s) {
                // A paused schedule keeps its clock time in the row, 06:05, while the label and
                // the status both turn to 已暂停.
                s.selectedWorkflow().fetchSchedule = FetchSchedule(false, 6, 5, 1);
                s.pipeline.nextFetchDescription = "已暂停";
            },
            {QStringLiteral("抓取新文献"), QStringLiteral("06:05"), QStringLiteral("已暂停"),
             QStringLiteral("下次：已暂停"), QStringLiteral("已暂停"), false}},
        Row{"every seven days, overdue",
            [](DashboardTestState& s) {
                // An interval of 7 days is written out as a number, unlike the interval of 2,
                // which has its own word. The overdue text is passed through behind the 下次 prefix
                // unchanged.
                s.selectedWorkflow().fetchSchedule = FetchSchedule(true, 6, 0, 7);
                s.pipeline.nextFetchDescription = "等待执行";
            },
            {QStringLiteral("抓取新文献"), QStringLiteral("06:00"), QStringLiteral("每7天 06:00"),
             QStringLiteral("下次：等待执行"), QStringLiteral("已开启"), true}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto state = presenterTestState();
        row.change(state);
        const auto schedule = state.present(presenterTestNow()).schedule;
        ASSERT_TRUE(schedule.rows);
        EXPECT_EQ((*schedule.rows)[0], row.fetch);
    }

    auto daily = presenterTestState();
    // Built from the full list of weekdays, so the set is complete by definition. A complete set
    // collapses to 每天 instead of naming seven days.
    const auto& everyDay = scheduleWeekdayAllCases();
    daily.selectedWorkflow().digestSchedule =
        DailySchedule(true, 14, 47, std::set<ScheduleWeekday>(everyDay.begin(), everyDay.end()));
    EXPECT_EQ((*daily.present(presenterTestNow()).schedule.rows)[1].label, QStringLiteral("每天 14:47"));

    auto none = presenterTestState();
    // Clears only the selection; the workflow itself stays in the list. The panel must then have
    // no rows at all and no editing, but keep the same footer.
    none.workflows.selectedWorkflowID.reset();
    const auto empty = none.present(presenterTestNow()).schedule;
    EXPECT_FALSE(empty.editEnabled);
    EXPECT_FALSE(empty.rows);
    EXPECT_EQ(empty.footer, planned.footer);
}

TEST(DashboardPresenterTest, FailureQueueCountsListsAndGuardsItsActions) {
    struct Row {
        const char* name;
        void (*change)(DashboardTestState&);
        bool visible;
        QString header;
        QString breakdown;
        QString toggle;
        bool actionsEnabled;
        bool retryAnalysisEnabled;
        bool retryDeliveriesEnabled;
    };
    // The header adds both counts and the box is visible only when the sum is above zero. A retry
    // button needs two things: actions allowed, and at least one failure of its own kind. A
    // running retry or the launch switches off both buttons whatever the counts are, as in the row
    // with 20 and 1.
    const std::array rows{
        Row{"no failures", [](DashboardTestState&) {}, false, QStringLiteral("0 篇需要处理"),
            QStringLiteral("0 篇分析失败 · 0 篇等待补发"), QStringLiteral("查看并处理"), true, false, false},
        Row{"three analysis failures", [](DashboardTestState& s) { s.pipeline.analysisFailedCount = 3; },
            true, QStringLiteral("3 篇需要处理"), QStringLiteral("3 篇分析失败 · 0 篇等待补发"),
            QStringLiteral("查看并处理"), true, true, false},
        Row{"only delivery failures, expanded",
            [](DashboardTestState& s) {
                s.pipeline.deliveryFailedCount = 2;
                s.failureQueueExpanded = true;
            },
            true, QStringLiteral("2 篇需要处理"), QStringLiteral("0 篇分析失败 · 2 篇等待补发"),
            QStringLiteral("收起"), true, false, true},
        Row{"while a retry runs",
            [](DashboardTestState& s) {
                s.pipeline.analysisFailedCount = 20;
                s.pipeline.deliveryFailedCount = 1;
                s.pipeline.isRetryingAnalysisFailures = true;
                s.failureQueueExpanded = true;
            },
            true, QStringLiteral("21 篇需要处理"), QStringLiteral("20 篇分析失败 · 1 篇等待补发"),
            QStringLiteral("收起"), false, false, false},
        Row{"during the launch",
            [](DashboardTestState& s) {
                s.pipeline.analysisFailedCount = 1;
                s.startup.isBootstrappingApp = true;
            },
            true, QStringLiteral("1 篇需要处理"), QStringLiteral("1 篇分析失败 · 0 篇等待补发"),
            QStringLiteral("查看并处理"), false, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto state = presenterTestState();
        row.change(state);
        const auto box = state.present(presenterTestNow()).failures;
        EXPECT_EQ(box.visible, row.visible);
        EXPECT_EQ(box.header, row.header);
        EXPECT_EQ(box.breakdown, row.breakdown);
        EXPECT_EQ(box.toggleText, row.toggle);
        // The presenter hands the window's flag back as it is, even when nothing has failed, so it
        // is compared with the state and not with a column of the table.
        EXPECT_EQ(box.expanded, state.failureQueueExpanded);
        EXPECT_EQ(box.actionsEnabled, row.actionsEnabled);
        EXPECT_EQ(box.retryAnalysisEnabled, row.retryAnalysisEnabled);
        EXPECT_EQ(box.retryDeliveriesEnabled, row.retryDeliveriesEnabled);
    }

    // The list is left collapsed here, and the rows are still expected: folding is the page's
    // concern and does not empty the data.
    auto listed = presenterTestState();
    listed.pipeline.analysisFailedCount = 1;
    listed.pipeline.deliveryFailedCount = 2;
    listed.pipeline.failedPapers = {
        presenterTestFailedPaper(3, PaperState::analysisFailed, "模型返回的内容无法解析。"),
        presenterTestFailedPaper(2, PaperState::deliveryFailed, std::nullopt),
        presenterTestFailedPaper(1, PaperState::deliveryFailed, "database is locked"),
    };
    const auto box = listed.present(presenterTestNow()).failures;
    // Stops the test on a wrong size, because the checks below index the rows directly.
    ASSERT_EQ(box.rows.size(), 3U);
    // The paper's state picks the action: an analysis failure is queued again, a delivery failure
    // has its report sent again. The Chinese message is already fit for readers and passes through
    // unchanged.
    EXPECT_EQ(box.rows[0], (DashboardFailureRowView{3, QStringLiteral("Paper 3"),
                                                    QStringLiteral("模型返回的内容无法解析。"),
                                                    QStringLiteral("重新入队"), true}));
    EXPECT_EQ(box.rows[1], (DashboardFailureRowView{2, QStringLiteral("Paper 2"), std::nullopt,
                                                    QStringLiteral("补发报告"), false}));
    // Raw failure texts reach the page only as the user-facing message.
    EXPECT_EQ(box.rows[2].error, UserFacingMessage::error(QStringLiteral("database is locked")));
    // The check above would also pass if the message function returned its input. This one makes
    // sure the raw text was really replaced.
    EXPECT_NE(box.rows[2].error, QStringLiteral("database is locked"));
}

TEST(DashboardPresenterTest, TrendScalesTheBarsAndMarksToday) {
    struct Row {
        const char* name;
        std::vector<std::int64_t> counts;
        QString total;
        std::vector<double> heights;
    };
    // The largest day is 64 high and the others scale to it, so 5 of 10 gives 32 and 234 of 1000
    // gives 14.976. A day with papers is at least 4 high: 1 of 100 would be 0.64. An empty day is
    // 2, which also covers a week of zeros, where there is no maximum to divide by.
    const std::array rows{
        Row{"a quiet week", {0, 0, 0, 0, 0, 0, 0}, QStringLiteral("0"), {2, 2, 2, 2, 2, 2, 2}},
        Row{"mixed days", {0, 0, 5, 0, 1, 0, 10}, QStringLiteral("16"), {2, 2, 32, 2, 6.4, 2, 64}},
        Row{"one among many", {1, 100}, QStringLiteral("101"), {4, 64}},
        Row{"a large week", {1000, 234}, QStringLiteral("1,234"), {64, 14.976}},
        Row{"no days", {}, QStringLiteral("0"), {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto state = presenterTestState();
        // Chosen so that the last count falls on the fixed time: seven counts start 144 hours
        // earlier. That is why only the last column is expected to be today.
        const auto first = presenterTestNow() - std::chrono::hours(24 * (row.counts.size() - 1));
        for (std::size_t index = 0; index < row.counts.size(); ++index) {
            state.pipeline.dashboardMetrics.additions.push_back(
                {first + std::chrono::hours(24 * index), row.counts[index]});
        }
        const auto trend = state.present(presenterTestNow()).trend;
        EXPECT_EQ(trend.total, row.total);
        ASSERT_EQ(trend.columns.size(), row.heights.size());
        for (std::size_t index = 0; index < row.heights.size(); ++index) {
            EXPECT_DOUBLE_EQ(trend.columns[index].barHeight, row.heights[index]) << index;
            EXPECT_EQ(trend.columns[index].isToday, index + 1 == row.heights.size()) << index;
            // Column counts are plain digits, so 1000 stays 1000 although the total above the
            // chart is grouped as 1,234.
            EXPECT_EQ(trend.columns[index].count, QString::number(row.counts[index]));
        }
    }

    auto week = presenterTestState();
    // Today has no papers yet but still gets its column. Its day number comes from the date in
    // Shanghai, as does the one for the day before.
    week.pipeline.dashboardMetrics.additions = {{presenterTestNow() - 24h, 3}, {presenterTestNow(), 0}};
    const auto columns = week.present(presenterTestNow()).trend.columns;
    EXPECT_EQ(columns[0].dayOfMonth, QStringLiteral("16"));
    EXPECT_EQ(columns[0].accessibleName, QStringLiteral("2026年12月16日，新增 3 篇"));
    EXPECT_EQ(columns[1].dayOfMonth, QStringLiteral("17"));
}

TEST(DashboardPresenterTest, RecentReportsShowTheThreeNewestWithTheirState) {
    auto state = presenterTestState();
    EXPECT_TRUE(state.present(presenterTestNow()).reports.empty());

    // The order matters twice: `labels` is matched to it by index, and the reports below take
    // `states[id - 1]`, which gives report 5 the failed state and report 4 the partial one.
    const std::array states{ReportDeliveryState::generated, ReportDeliveryState::delivering,
                            ReportDeliveryState::delivered, ReportDeliveryState::partiallyDelivered,
                            ReportDeliveryState::deliveryFailed};
    const std::array<QString, 5> labels{QStringLiteral("已生成"), QStringLiteral("推送中"),
                                        QStringLiteral("已推送"), QStringLiteral("部分推送"),
                                        QStringLiteral("推送失败")};
    for (std::size_t index = 0; index < states.size(); ++index) {
        EXPECT_EQ(DashboardPresenter::deliveryStateLabel(states[index]), labels[index]);
    }

    // Counts down because `addReport` appends and the list is expected newest first. Report 5 is
    // created at the fixed time and each lower id a day earlier, so report 3 dates from the 15th.
    for (std::int64_t id = 5; id >= 1; --id) {
        ReportHeading report;
        report.id = id;
        report.title = "日报 " + std::to_string(id);
        report.createdAt = presenterTestNow() - std::chrono::hours(24 * (5 - id));
        // Leaves one of the three visible reports without a PDF, to check that its row has no path
        // rather than an empty one.
        if (id != 4) {
            report.pdfPath = "/reports/" + std::to_string(id) + ".pdf";
        }
        state.addReport(report, states[static_cast<std::size_t>(id - 1)]);
    }
    const auto reports = state.present(presenterTestNow()).reports;
    // Five reports were added and only three may appear; fatal because the rows are indexed next.
    ASSERT_EQ(reports.size(), 3U);
    EXPECT_EQ(reports[0],
              (DashboardReportRowView{5, QStringLiteral("日报 5"), QStringLiteral("2026年12月17日 09:30"),
                                      QStringLiteral("推送失败"), QStringLiteral("/reports/5.pdf")}));
    EXPECT_EQ(reports[1].badge, QStringLiteral("部分推送"));
    EXPECT_FALSE(reports[1].pdfPath);
    EXPECT_EQ(reports[2].createdAt, QStringLiteral("2026年12月15日 09:30"));
}

TEST(DashboardPresenterTest, FooterCountsSourcesAndReportSize) {
    auto state = presenterTestState();
    // The helper adds one more source that is switched off, so counting all of them would give
    // 1235. The footer shows the number without digit grouping, and the 8 is the default batch
    // size.
    state.setEnabledSourceCount(1234);
    const auto view = state.present(presenterTestNow());
    EXPECT_EQ(view.footerLeft, QStringLiteral("1234 个启用订阅 · 每份报告最多 8 篇"));
    EXPECT_EQ(view.footerRight, QStringLiteral("统计范围：当前工作流 · 文献按篇，报告按份"));
}
