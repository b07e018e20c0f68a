#pragma once

#include "Domain/LLMProfile.h"
#include "State/CloudPoolState.h"
#include "Views/Models/ModelConnectionState.h"
#include "Views/Models/ModelSettingsView.h"

#include <QString>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vellicor {

class AppModel;

// What the model page is drawn from: the state's published values it reads
// and the page's own tab, texts and tint.
struct ModelSettingsSnapshot {
    std::vector<LLMProfile> profiles;
    // The readiness word of each profile, by id.
    std::map<std::string, std::string> readiness;
    std::optional<std::string> selectedWorkflowID;
    std::string workflowName;
    bool isSavingModelConfiguration = false;
    // The quota tab's card and the header's library popover.
    CloudPoolState cloudPool;
    ModelLibraryRefreshState library;
    ModelPageTab tab = ModelPageTab::configuration;
    std::optional<QString> message;
    std::optional<QString> error;
    std::optional<std::string> highlightedID;

    // The state's part; the page fills in its own fields.
    static ModelSettingsSnapshot of(AppModel& model);
};

// Turns the model page's snapshot into what it draws, and holds the page's
// small rules (new profiles, the save message). Pure; any thread.
class ModelSettingsPresenter {
public:
    ModelSettingsPresenter() = delete;

    static ModelSettingsView present(const ModelSettingsSnapshot& snapshot);

    static QString tabTitle(ModelPageTab tab);
    static ModelTone readinessTone(const std::string& word);
    static ModelReadinessBadgeView readinessBadge(const std::string& word);
    static ModelInlineNoticeView notice(const QString& text, bool isError);

    // The profiles of one purpose, by priority; equal priorities keep their order.
    static std::vector<LLMProfile> chain(const std::vector<LLMProfile>& profiles, LLMProfilePurpose purpose);
    static QString rowTitle(const LLMProfile& profile);
    static QString rowSettingsLine(const LLMProfile& profile);

    // A new cloud-route profile placed last in a chain of `chainCount`.
    static LLMProfile newProfile(LLMProfilePurpose purpose, std::int64_t chainCount,
                                 const std::string& workflowID, const std::string& cloudBaseURL,
                                 const std::string& id, Date now);
    // The success text after the editor saved `saved`.
    static QString savedMessage(const LLMProfile& saved, bool isNew);
};

} // namespace vellicor
