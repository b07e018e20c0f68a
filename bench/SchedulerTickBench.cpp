// One tick of the minute scheduler over 7 workflows on the database of one
// year of use (see Support/YearOfUseDatabase.h): per workflow the last fetch
// and digest run times, the due rules and, when jobs are due, the check
// right before each job. Goal: under 5 ms.
//
// "idle": no schedule is due (the tick still reads every last run time);
// "all due": both schedules of every workflow are due and the engine answers
// busy at once, so every tick collects and checks all 14 jobs again.
#include "Domain/WorkflowRecord.h"
#include "Pipeline/SchedulerService.h"
#include "Platform/LocalCalendar.h"
#include "Storage/AppDatabase.h"
#include "Storage/RunRepository.h"
#include "Storage/WorkflowRepository.h"
#include "Support/YearOfUseDatabase.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace vellicor {
namespace {

struct SchedulerEnvironment {
    bench::BenchSandbox sandbox;
    std::shared_ptr<AppDatabase> database;
    std::vector<WorkflowRecord> workflows;

    SchedulerEnvironment() {
        const auto paths = sandbox.paths("year");
        bench::buildYearOfUseDatabase(paths);
        database = std::make_shared<AppDatabase>(paths, bench::yearOfUseCatalogs(),
                                                 [] { return bench::yearOfUseNow(); });
        workflows = database->workflows().listWorkflows();
    }
};

SchedulerEnvironment& schedulerEnvironment() {
    static SchedulerEnvironment instance;
    return instance;
}

void schedulerTick(benchmark::State& state) {
    auto& env = schedulerEnvironment();
    const bool allDue = state.range(0) != 0;
    // 2025-06-01 12:00 in Shanghai: the year's fetches ran at 15:00 the day
    // before, its digests at 19:00.
    auto workflows = env.workflows;
    for (auto& workflow : workflows) {
        workflow.fetchSchedule = FetchSchedule(true, allDue ? 6 : 23, 0, 1);
        workflow.digestSchedule = DailySchedule(true, allDue ? 7 : 23, 59, {});
    }
    int runs = 0;
    SchedulerService::Services services;
    services.runs = sharedPart(env.database, &AppDatabase::runs);
    services.canExecute = [] { return true; };
    services.onFetch = [&](const std::string&, std::stop_token) {
        ++runs;
        return ScheduledRunOutcome::engineBusy;
    };
    services.onDigest = services.onFetch;
    services.now = [] { return bench::yearOfUseNow(); };
    services.calendar = LocalCalendar("Asia/Shanghai");
    SchedulerService scheduler(std::move(services));
    scheduler.start(workflows, std::nullopt);
    for (auto _ : state) {
        benchmark::DoNotOptimize(scheduler.tick(SchedulerService::ImmediateRunPolicy::allDue));
    }
    state.SetLabel(std::string(allDue ? "all due" : "idle") +
                   " jobs/tick=" + std::to_string(state.iterations() > 0 ? runs / state.iterations() : 0));
}
BENCHMARK(schedulerTick)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vellicor
