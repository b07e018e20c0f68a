#pragma once

namespace vellicor {

class AppModel;

// Whether the run actions (fetch now, report now) may start: the launch is
// over and no fetch, report run or retry is going on. The busy flags are
// global, so a run of any workflow holds back every run action.
bool canStartRuns(AppModel& model);

} // namespace vellicor
