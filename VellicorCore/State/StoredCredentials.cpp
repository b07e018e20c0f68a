/*
 * Carries each change of a secret through the same path: check the draft, store or delete on a
 * worker, and touch the state only once that has succeeded. After the co_await the draft is
 * emptied, the set of configured kinds follows what was stored, and the done banner is set.
 * Changing a provider's secret also outdates its connection tests, and the ChatGPT subscription
 * token additionally drops the model list. A failed operation returns early, leaving the draft in
 * place for another try.
 */
#include "State/StoredCredentials.h"

#include "ChatGPT/ChatGPTSubscriptionService.h"
#include "Pipeline/CoreServices.h"
#include "Platform/UnicodeText.h"
#include "State/MessagesConcern.h"
#include "State/ModelEditorConcern.h"
#include "State/ModelLibraryConcern.h"
#include "State/OutputsConcern.h"
#include "State/ResearchProfileEditing.h"
#include "State/StateContext.h"
#include "State/ZoteroConcern.h"
#include "Storage/SharedCredentialService.h"

#include <exception>
#include <stop_token>
#include <utility>

namespace vellicor {

// Kinds are compared by value, so a newly added kind is called an API key unless it gets a case
// here.
std::string StoredCredentials::credentialNoun(const SharedCredentialKind& kind) {
    return kind == SharedCredentialKind::chatGPTSubscriptionToken() ? "Token" : "API Key";
}

// The job holds its own secret and kind and the credential service, not this object, because it
// runs on a worker and may outlast the caller's step. A thrown error comes back inside the
// Attempt, so callers must look at the result before changing the state.
QCoro::Task<Attempt<void>> StoredCredentials::save(std::string secret, SharedCredentialKind kind) {
    auto store = [credentials = m_parts.context.services().credentialService, secret = std::move(secret),
                  kind = std::move(kind)](std::stop_token) { credentials->saveSecret(secret, kind); };
    co_return co_await m_parts.context.attempt(std::move(store));
}

QCoro::Task<Attempt<void>> StoredCredentials::remove(SharedCredentialKind kind) {
    auto erase = [credentials = m_parts.context.services().credentialService,
                  kind = std::move(kind)](std::stop_token) { credentials->deleteSecret(kind); };
    co_return co_await m_parts.context.attempt(std::move(erase));
}

// Clears the error banner as well, so a failure from an earlier try does not stay beside the
// success message.
void StoredCredentials::showDone(const std::string& message) {
    m_parts.context.messages().setStatusBannerMessage(message);
    m_parts.context.messages().setErrorBannerMessage(std::nullopt);
}

void StoredCredentials::showFailure(const std::string& message) {
    m_parts.context.messages().setErrorBannerMessage(message);
}

// Provider, kind and draft are copied before the first suspension. The save, the updates and the
// banner therefore speak of the same provider even when the selection changes while the worker
// runs.
QCoro::Task<> StoredCredentials::updateProviderCredential() {
    auto& editor = m_parts.editor;
    const auto provider = editor.state().selectedProvider;
    const auto kind = provider.credentialKind();
    const auto draft = editor.state().apiKeyDraft;
    // A draft of only spaces counts as empty and ends here, so it cannot replace a stored secret.
    if (trimmed(draft).empty()) {
        showFailure("请输入新的凭证。");
        co_return;
    }
    std::string value;
    // Only the subscription token has a format check, which refuses by throwing; its text goes to
    // the error banner and nothing is saved. Other keys are just trimmed.
    if (kind == SharedCredentialKind::chatGPTSubscriptionToken()) {
        try {
            value = ChatGPTSubscriptionService::validatedAccessToken(draft);
        } catch (const std::exception& refusal) {
            showFailure(refusal.what());
            co_return;
        }
    } else {
        value = trimmed(draft);
    }
    const auto done = co_await save(std::move(value), kind);
    // True means the attempt failed and was reported. Returning here keeps the typed draft and the
    // configured kinds as they were.
    if (m_parts.context.reportFailure(done)) {
        co_return;
    }
    // Emptying the draft keeps the secret from lingering in the editor. Inserting a kind that is
    // already in the set changes nothing, so replacing a key and adding a first one take the same
    // path.
    editor.update([&](ModelEditorState& fields) {
        fields.apiKeyDraft.clear();
        fields.configuredCredentialKinds.insert(kind);
    });
    editor.invalidateModelConnections(kind);
    m_parts.research.enforceReportModuleAvailabilityForCurrentProvider();
    showDone(provider.displayName() + " " + credentialNoun(kind) + " 已更新。");
    // The listed models were read with the previous token, so they go before the refresh starts
    // and are not shown while it runs. The done banner is already set by then, as the token is
    // stored whatever the refresh brings.
    if (kind == SharedCredentialKind::chatGPTSubscriptionToken()) {
        m_parts.library.update([](ModelLibraryState& fields) { fields.subscriptionModels.clear(); });
        // The refresh is optional, and calling an empty std::function would throw.
        if (m_refreshSubscriptionModels) {
            co_await m_refreshSubscriptionModels(true);
        }
    }
}

// Deletes first and forgets afterwards: were the kind erased before the deletion succeeded, the
// editor would show no credential while the secret was still stored.
QCoro::Task<> StoredCredentials::clearProviderCredential() {
    auto& editor = m_parts.editor;
    const auto provider = editor.state().selectedProvider;
    const auto kind = provider.credentialKind();
    const auto done = co_await remove(kind);
    if (m_parts.context.reportFailure(done)) {
        co_return;
    }
    if (kind == SharedCredentialKind::chatGPTSubscriptionToken()) {
        m_parts.library.update([](ModelLibraryState& fields) { fields.subscriptionModels.clear(); });
    }
    editor.update([&](ModelEditorState& fields) { fields.configuredCredentialKinds.erase(kind); });
    editor.invalidateModelConnections(kind);
    m_parts.research.enforceReportModuleAvailabilityForCurrentProvider();
    editor.update([](ModelEditorState& fields) { fields.apiKeyDraft.clear(); });
    showDone(provider.displayName() + " " + credentialNoun(kind) + " 已清除。");
}

// Uses run instead of attempt, so a failed deletion throws out of the co_await and the updates
// below are skipped. The caller has to handle that exception.
QCoro::Task<> StoredCredentials::clearModelCredential(LLMProvider provider) {
    const auto kind = provider.credentialKind();
    auto erase = [credentials = m_parts.context.services().credentialService, kind](std::stop_token) {
        credentials->deleteSecret(kind);
    };
    co_await m_parts.context.run(std::move(erase));
    auto& editor = m_parts.editor;
    editor.update([&](ModelEditorState& fields) { fields.configuredCredentialKinds.erase(kind); });
    editor.invalidateModelConnections(kind);
    // The draft belongs to the selected provider, so clearing another provider's secret must not
    // wipe what is being typed. The selection is read after the deletion and is thus the current
    // one.
    if (provider == editor.state().selectedProvider) {
        editor.update([](ModelEditorState& fields) { fields.apiKeyDraft.clear(); });
    }
}

// The draft lives in the outputs state while the set of configured kinds lives in the editor
// state, so a successful save updates both.
QCoro::Task<> StoredCredentials::updateNotionCredential() {
    const auto value = trimmed(m_parts.outputs.state().notionTokenDraft);
    if (value.empty()) {
        showFailure("请输入新的 Notion Token。");
        co_return;
    }
    const auto done = co_await save(value, SharedCredentialKind::notionToken());
    if (m_parts.context.reportFailure(done)) {
        co_return;
    }
    m_parts.outputs.update([](OutputsState& fields) { fields.notionTokenDraft.clear(); });
    m_parts.editor.update([](ModelEditorState& fields) {
        fields.configuredCredentialKinds.insert(SharedCredentialKind::notionToken());
    });
    showDone("Notion Token 已更新。");
}

// Forgets the token in the editor state, then what was fetched with it in the outputs state.
QCoro::Task<> StoredCredentials::clearNotionCredential() {
    const auto done = co_await remove(SharedCredentialKind::notionToken());
    if (m_parts.context.reportFailure(done)) {
        co_return;
    }
    m_parts.editor.update([](ModelEditorState& fields) {
        fields.configuredCredentialKinds.erase(SharedCredentialKind::notionToken());
    });
    // The workflow keeps its chosen page: only the picker over the old token closes.
    m_parts.outputs.update([](OutputsState& fields) {
        fields.notionTokenDraft.clear();
        fields.notionAvailableTargets.clear();
        fields.notionTargetPickerPresented = false;
    });
    showDone("Notion Token 已清除。");
}

// Same order as for Notion, with the draft in the Zotero state: the trimmed copy is what gets
// stored, and the draft itself is cleared only after the save.
QCoro::Task<> StoredCredentials::updateZoteroCredential() {
    const auto value = trimmed(m_parts.zotero.state().zoteroAPIKeyDraft);
    if (value.empty()) {
        showFailure("请输入新的 Zotero API Key。");
        co_return;
    }
    const auto done = co_await save(value, SharedCredentialKind::zoteroAPIKey());
    if (m_parts.context.reportFailure(done)) {
        co_return;
    }
    m_parts.zotero.update([](ZoteroState& fields) { fields.zoteroAPIKeyDraft.clear(); });
    m_parts.editor.update([](ModelEditorState& fields) {
        fields.configuredCredentialKinds.insert(SharedCredentialKind::zoteroAPIKey());
    });
    showDone("Zotero API Key 已更新。");
}

// A refused deletion leaves the draft, the library list and an open picker untouched.
QCoro::Task<> StoredCredentials::clearZoteroCredential() {
    const auto done = co_await remove(SharedCredentialKind::zoteroAPIKey());
    if (m_parts.context.reportFailure(done)) {
        co_return;
    }
    m_parts.editor.update([](ModelEditorState& fields) {
        fields.configuredCredentialKinds.erase(SharedCredentialKind::zoteroAPIKey());
    });
    // Auto-sync and the chosen library stay; only the picker over the old key closes.
    m_parts.zotero.update([](ZoteroState& fields) {
        fields.zoteroAPIKeyDraft.clear();
        fields.zoteroAvailableLibraries.clear();
        fields.zoteroLibraryPickerPresented = false;
    });
    showDone("Zotero API Key 已清除。");
}

} // namespace vellicor
