#pragma once

#include "Domain/SidebarSection.h"
#include "State/MessagesState.h"
#include "State/WorkflowStoreState.h"

namespace vellicor {

class AppModel;

// The part of the application state the main window's frame reads: start-up
// and navigation, the workflow sub-store, the banners, the run flags and the
// sheet flags that pages raise. A plain value, so the frame's rules are
// worked out and tested without a live state.
struct RootSnapshot {
    bool isBootstrappingApp = true;
    bool onboardingPresented = false;
    SidebarSection selectedSection = SidebarSection::dashboard;
    WorkflowStoreState workflows;
    MessagesState messages;
    bool isFetching = false;
    bool isDigesting = false;
    bool isRetryingAnalysisFailures = false;
    bool isRetryingDeliveries = false;
    bool isSyncingZoteroLibrary = false;
    bool notionTargetPickerPresented = false;
    bool feedbackSheetPresented = false;

    // What `model` publishes now.
    static RootSnapshot of(AppModel& model);

    bool operator==(const RootSnapshot&) const = default;
};

} // namespace vellicor
