/*
 * Answers the requests of the model page and its editor sheet without doing real work. Profile and
 * account requests are appended to one list of calls, and those that finish later also leave their
 * callback in a slot. A test drives the page or sheet, reads the list to see what was asked, then
 * invokes the slot to play the outcome it wants. Questions with an immediate answer are served
 * from public fields, so a test sets those before the code under test asks.
 */
#pragma once

#include "Views/Models/ModelSettingsOperations.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vellicor::test {

// Records what the model page and its sheet ask for; each outcome is handed
// back by the test through the kept callback.
class RecordingModelSettingsOperations final : public ModelSettingsOperations {
public:
    // One flat record serves all kinds of request, so fields that a request has no use for stay
    // empty or zero: a sign-out carries just its kind, while a reorder carries id, offset and
    // profile. count() compares the kind as plain text, so a test must spell it as it is spelled
    // below.
    struct Call {
        std::string kind;
        std::string profileID;
        int offset = 0;
        std::string credential;
        LLMProfile draft;
    };
    std::vector<Call> calls;
    // Reorder, delete, connection test and key removal share this slot. A second such request
    // overwrites the callback of the first, so a test answers one before it starts the next.
    Done pending;
    Saved pendingSave;
    // The constructor fills in defaultBaseURL, and the override of that name calls it without a
    // check. A test that replaces the whole context must supply the function again.
    ModelEditorContext context;
    std::optional<ModelConnectionCheck> check;
    std::vector<std::pair<std::string, ModelConnectionCheck>> recorded;
    std::int64_t credentialRevision = 0;

    RecordingModelSettingsOperations() {
        context.defaultBaseURL = [](const LLMProvider& provider) {
            return "https://base.test/" + provider.id();
        };
    }

    void reorderModelProfile(const LLMProfile& profile, int offset, Done done) override {
        calls.push_back({"reorder", profile.id, offset, {}, profile});
        pending = std::move(done);
    }
    void deleteModelProfile(const LLMProfile& profile, Done done) override {
        calls.push_back({"delete", profile.id, 0, {}, profile});
        pending = std::move(done);
    }
    std::string defaultBaseURL(const LLMProvider& provider) const override {
        return context.defaultBaseURL(provider);
    }
    ModelEditorContext editorContext() const override { return context; }
    std::optional<ModelConnectionCheck> currentConnectionCheck(const LLMProfile&) const override {
        return check;
    }
    ModelConnectionSignature connectionSignature(const LLMProfile& profile) const override {
        // The credential counter is part of the signature, so raising credentialRevision makes a
        // new signature differ from an earlier one even when the profile has not changed.
        ModelConnectionSignature signature;
        signature.provider = profile.provider;
        signature.model = profile.model;
        signature.credentialRevision = credentialRevision;
        return signature;
    }
    void testModelDraft(const LLMProfile& draft, const std::string& credential, Done done) override {
        calls.push_back({"test", draft.id, 0, credential, draft});
        pending = std::move(done);
    }
    void saveModelDraft(const LLMProfile& draft, const std::string& credential, Saved saved) override {
        calls.push_back({"save", draft.id, 0, credential, draft});
        pendingSave = std::move(saved);
    }
    void recordConnectionCheck(const std::string& profileID, const ModelConnectionCheck& value) override {
        recorded.emplace_back(profileID, value);
    }
    void clearModelCredential(const LLMProvider& provider, Done done) override {
        // The provider's id travels in the profileID field, as do the client id and the account id
        // in the two calls below.
        calls.push_back({"clearKey", provider.id(), 0, {}, {}});
        pending = std::move(done);
    }
    void signInToChatGPT(std::optional<std::string> clientID) override {
        calls.push_back({"signIn", clientID.value_or(""), 0, {}, {}});
    }
    void selectChatGPTAccount(const std::string& accountID) override {
        calls.push_back({"selectAccount", accountID, 0, {}, {}});
    }
    void signOutOfChatGPT() override { calls.push_back({"signOut", {}, 0, {}, {}}); }
    void refreshSubscriptionModels() override { calls.push_back({"refreshModels", {}, 0, {}, {}}); }
    void cancelChatGPTSignIn() override { calls.push_back({"cancelSignIn", {}, 0, {}, {}}); }
    void restoreChatGPTAccounts(std::function<void()> done) override {
        // The callback has a slot of its own, so a restore started by the page cannot overwrite
        // the pending outcome of a request.
        ++restoreRequests;
        restored = std::move(done);
    }
    void loadCloudPool() override { ++poolRequests; }
    void refreshModelLibrary() override { ++libraryRequests; }
    void openURL(const QUrl& url) override { opened.push_back(url); }

    // How many calls of `kind` were recorded.
    std::size_t count(const std::string& kind) const {
        std::size_t found = 0;
        for (const auto& call : calls) {
            found += call.kind == kind ? 1 : 0;
        }
        return found;
    }

    // The reads the page and the sheet start on their own, counted apart.
    int restoreRequests = 0;
    int poolRequests = 0;
    int libraryRequests = 0;
    std::function<void()> restored;
    std::vector<QUrl> opened;
};

} // namespace vellicor::test
