#include "Views/Models/AppModelModelSettingsOperations.h"

#include "State/AppModel.h"
#include "State/ModelConnectionTests.h"
#include "State/ModelEditorConcern.h"
#include "State/ModelProfileDrafts.h"
#include "State/WorkflowStore.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <utility>

namespace vellicor {

namespace {

// Free coroutines, so nothing they need lives in a closure of the caller.
QCoro::Task<> modelSettingsReorder(QPointer<AppModel> model, LLMProfile profile, int offset,
                                   ModelSettingsOperations::Done done) {
    std::optional<std::string> failure;
    try {
        if (model) {
            co_await model->modelProfileDrafts().reorderModelProfile(std::move(profile), offset);
        }
    } catch (const std::exception& error) {
        failure = error.what();
    }
    done(std::move(failure));
}

QCoro::Task<> modelSettingsDelete(QPointer<AppModel> model, LLMProfile profile,
                                  ModelSettingsOperations::Done done) {
    std::optional<std::string> failure;
    try {
        if (model) {
            co_await model->modelProfileDrafts().deleteModelProfile(std::move(profile));
        }
    } catch (const std::exception& error) {
        failure = error.what();
    }
    done(std::move(failure));
}

} // namespace

AppModelModelSettingsOperations::AppModelModelSettingsOperations(AppModel& model)
    : m_model(&model) {}

ModelSettingsSnapshot AppModelModelSettingsOperations::snapshot(AppModel& model) {
    auto& live = model;
    const auto& editor = live.modelEditor().state();
    const auto& store = live.workflowStore().state();
    ModelSettingsSnapshot snapshot;
    snapshot.profiles = editor.llmProfiles;
    for (const auto& profile : editor.llmProfiles) {
        snapshot.readiness[profile.id] = live.modelConnectionTests().modelReadinessText(profile);
    }
    snapshot.selectedWorkflowID = store.selectedWorkflowID;
    snapshot.workflowName = store.workflowName;
    snapshot.isSavingModelConfiguration = editor.isSavingModelConfiguration;
    return snapshot;
}

void AppModelModelSettingsOperations::reorderModelProfile(const LLMProfile& profile, int offset, Done done) {
    auto task = modelSettingsReorder(m_model, profile, offset, std::move(done));
    static_cast<void>(task);
}

void AppModelModelSettingsOperations::deleteModelProfile(const LLMProfile& profile, Done done) {
    auto task = modelSettingsDelete(m_model, profile, std::move(done));
    static_cast<void>(task);
}

std::string AppModelModelSettingsOperations::defaultBaseURL(const LLMProvider& provider) const {
    return m_model ? m_model->modelEditor().defaultBaseURL(provider) : provider.defaultBaseURL();
}

void AppModelModelSettingsOperations::signInToChatGPT(std::optional<std::string> clientID) {
    static_cast<void>(clientID);
}

void AppModelModelSettingsOperations::selectChatGPTAccount(const std::string& accountID) {
    static_cast<void>(accountID);
}

void AppModelModelSettingsOperations::signOutOfChatGPT() {}

void AppModelModelSettingsOperations::refreshSubscriptionModels() {}

void AppModelModelSettingsOperations::loadCloudPool() {}

} // namespace vellicor
