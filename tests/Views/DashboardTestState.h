#pragma once

#include "Domain/DeliveryRecord.h"
#include "Domain/JournalSource.h"
#include "Domain/ReportHeading.h"
#include "Domain/WorkflowRecord.h"
#include "State/JournalSubscriptionsState.h"
#include "State/PipelineStoreState.h"
#include "State/ReportDeliveryState.h"
#include "State/StartupState.h"
#include "State/WorkflowStoreState.h"
#include "Views/Dashboard/DashboardPresenter.h"

#include <cstdint>
#include <utility>
#include <vector>

#include <QTimeZone>

namespace vellicor::test {

// The fields the dashboard reads, set by hand: after the launch, nothing
// stored, no workflow, shown in Shanghai's time. The presenter's tests, the
// page's tests and the screenshot scenes build their states on it.
struct DashboardTestState {
    WorkflowStoreState workflows;
    PipelineStoreState pipeline;
    StartupState startup;
    JournalSubscriptionsState subscriptions;
    // The window's own flag: the failure list is open.
    bool failureQueueExpanded = false;
    QTimeZone zone = QTimeZone("Asia/Shanghai");

    DashboardTestState() { startup.isBootstrappingApp = false; }

    DashboardInputs inputs() const { return {workflows, pipeline, startup, subscriptions}; }

    DashboardView present(Date now) const {
        return DashboardPresenter::present(inputs(), failureQueueExpanded, zone, now);
    }

    // Lists `workflow` as the only one and selects it.
    void selectWorkflow(WorkflowRecord workflow) {
        workflows.selectedWorkflowID = workflow.id;
        workflows.workflows = {std::move(workflow)};
    }

    // The selected workflow, changed in place; only after `selectWorkflow`.
    WorkflowRecord& selectedWorkflow() { return workflows.workflows.front(); }

    // `count` switched-on journal sources and one switched off, which the
    // footer leaves out.
    void setEnabledSourceCount(std::int64_t count) {
        subscriptions.journalSources.assign(static_cast<std::size_t>(count), JournalSource{});
        for (auto& source : subscriptions.journalSources) {
            source.enabled = true;
        }
        JournalSource off;
        off.enabled = false;
        subscriptions.journalSources.push_back(off);
    }

    // Lists `report` after the ones added before (the newest comes first)
    // with deliveries that the state reads as `delivery`.
    void addReport(const ReportHeading& report, ReportDeliveryState delivery) {
        pipeline.recentReports.push_back(report);
        const auto attempt = [&report](std::int64_t id, OutputKind kind, DeliveryStatus status) {
            DeliveryRecord record;
            record.id = id;
            record.reportId = report.id;
            record.outputKind = kind;
            record.status = status;
            return record;
        };
        auto& deliveries = pipeline.reportDeliveriesByReportID[report.id];
        switch (delivery) {
        case ReportDeliveryState::generated:
            deliveries.clear();
            break;
        case ReportDeliveryState::delivering:
            deliveries = {attempt(1, OutputKind::pdf, DeliveryStatus::running)};
            break;
        case ReportDeliveryState::delivered:
            deliveries = {attempt(1, OutputKind::pdf, DeliveryStatus::succeeded)};
            break;
        case ReportDeliveryState::partiallyDelivered:
            deliveries = {attempt(1, OutputKind::pdf, DeliveryStatus::succeeded),
                          attempt(2, OutputKind::notion, DeliveryStatus::failed)};
            break;
        case ReportDeliveryState::deliveryFailed:
            deliveries = {attempt(1, OutputKind::pdf, DeliveryStatus::failed)};
            break;
        }
    }
};

} // namespace vellicor::test
