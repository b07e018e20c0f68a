#include "Views/Models/AppModelModelSettingsOperations.h"

#include "State/AppModel.h"
#include "State/ModelConnectionTests.h"
#include "State/ModelEditorConcern.h"
#include "State/ModelLibraryConcern.h"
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

QCoro::Task<> modelSettingsTest(QPointer<AppModel> model, LLMProfile draft, std::string credential,
                                ModelSettingsOperations::Done done) {
    std::optional<std::string> failure;
    try {
        if (model) {
            co_await model->modelConnectionTests().testModelDraft(std::move(draft), std::move(credential));
        }
    } catch (const std::exception& error) {
        failure = error.what();
    }
    done(std::move(failure));
}

QCoro::Task<> modelSettingsSave(QPointer<AppModel> model, LLMProfile draft, std::string credential,
                                ModelSettingsOperations::Saved saved) {
    std::optional<LLMProfile> result;
    std::optional<std::string> failure;
    try {
        if (model) {
            result =
                co_await model->modelProfileDrafts().saveModelDraft(std::move(draft), std::move(credential));
        }
    } catch (const std::exception& error) {
        failure = error.what();
    }
    saved(std::move(result), std::move(failure));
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

ModelEditorContext AppModelModelSettingsOperations::editorContext() const {
    ModelEditorContext context;
    QPointer<AppModel> model = m_model;
    if (model) {
        context.configuredCredentialKinds = model->modelEditor().state().configuredCredentialKinds;
        context.subscriptionModels = model->modelLibrary().state().subscriptionModels;
        context.credentialRevisions = model->modelEditor().state().modelCredentialRevisions;
    }
    context.defaultBaseURL = [model](const LLMProvider& provider) {
        return model ? model->modelEditor().defaultBaseURL(provider) : provider.defaultBaseURL();
    };
    return context;
}

std::optional<ModelConnectionCheck>
AppModelModelSettingsOperations::currentConnectionCheck(const LLMProfile& profile) const {
    return m_model ? m_model->modelConnectionTests().currentConnectionCheck(profile) : std::nullopt;
}

ModelConnectionSignature
AppModelModelSettingsOperations::connectionSignature(const LLMProfile& profile) const {
    return m_model ? m_model->modelConnectionTests().modelConnectionSignature(profile)
                   : ModelConnectionSignature{};
}

void AppModelModelSettingsOperations::testModelDraft(const LLMProfile& draft, const std::string& credential,
                                                     Done done) {
    auto task = modelSettingsTest(m_model, draft, credential, std::move(done));
    static_cast<void>(task);
}

void AppModelModelSettingsOperations::saveModelDraft(const LLMProfile& draft, const std::string& credential,
                                                     Saved saved) {
    auto task = modelSettingsSave(m_model, draft, credential, std::move(saved));
    static_cast<void>(task);
}

void AppModelModelSettingsOperations::recordConnectionCheck(const std::string& profileID,
                                                            const ModelConnectionCheck& check) {
    if (m_model) {
        m_model->modelConnectionTests().recordModelConnectionCheck(profileID, check);
    }
}

// The state offers no removal of a stored key yet: the sheet reports that
// the key stays, rather than waiting for an outcome that never comes.
void AppModelModelSettingsOperations::clearModelCredential(const LLMProvider& provider, Done done) {
    static_cast<void>(provider);
    done(std::string("暂时无法清除已保存的密钥，密钥仍然保留。"));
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
