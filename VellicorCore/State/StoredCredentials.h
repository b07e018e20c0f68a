#pragma once

#include "Domain/LLMProvider.h"
#include "Domain/SharedCredentialKind.h"
#include "State/Attempt.h"

#include <functional>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

namespace vellicor {

class ModelEditorConcern;
class ModelLibraryConcern;
class OutputsConcern;
class ResearchProfileEditing;
class StateContext;
class ZoteroConcern;

// The installation's stored secrets as the editors see them: saving a typed
// draft (provider key or ChatGPT token, Notion token, Zotero key) as the
// secret of its kind, deleting a kind's secret, and keeping the set of
// configured kinds and the per-kind revision that makes earlier connection
// tests stale. A stored secret is never read back into a draft. Outcomes go
// to the banners of the workflow selected when the operation ends; nothing
// is changed when the keyring or database refuses. Owned by AppModel; main
// thread only.
class StoredCredentials {
public:
    // What the secrets' editors show and what a provider's key changes.
    struct Parts {
        StateContext& context;
        ModelEditorConcern& editor;
        ModelLibraryConcern& library;
        OutputsConcern& outputs;
        ZoteroConcern& zotero;
        ResearchProfileEditing& research;
    };

    explicit StoredCredentials(Parts parts)
        : m_parts(parts) {}
    StoredCredentials(const StoredCredentials&) = delete;
    StoredCredentials& operator=(const StoredCredentials&) = delete;

    // The selected provider's key (an access token for the ChatGPT
    // subscription route, which is checked first).
    QCoro::Task<> updateProviderCredential();
    QCoro::Task<> clearProviderCredential();
    // Deletes one provider's secret without a banner; throws what failed,
    // leaving the state unchanged.
    QCoro::Task<> clearModelCredential(LLMProvider provider);
    QCoro::Task<> updateNotionCredential();
    QCoro::Task<> clearNotionCredential();
    QCoro::Task<> updateZoteroCredential();
    QCoro::Task<> clearZoteroCredential();

    // The subscription's model list is read again after a new token is
    // stored; set by the owner of the ChatGPT accounts (nothing when unset).
    void setSubscriptionModelsRefresh(std::function<QCoro::Task<>(bool updateEditor)> refresh) {
        m_refreshSubscriptionModels = std::move(refresh);
    }

    // "Token" for the ChatGPT subscription kind, "API Key" for any other.
    static std::string credentialNoun(const SharedCredentialKind& kind);

private:
    // Stores or deletes on the worker pool, the failure captured.
    QCoro::Task<Attempt<void>> save(std::string secret, SharedCredentialKind kind);
    QCoro::Task<Attempt<void>> remove(SharedCredentialKind kind);
    void showDone(const std::string& message);
    void showFailure(const std::string& message);

    Parts m_parts;
    std::function<QCoro::Task<>(bool)> m_refreshSubscriptionModels;
};

} // namespace vellicor
