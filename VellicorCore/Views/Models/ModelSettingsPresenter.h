#pragma once

#include "Domain/LLMProfile.h"
#include "State/CloudPoolState.h"
#include "State/ModelEditorState.h"
#include "State/ModelLibraryState.h"
#include "State/WorkflowStoreState.h"
#include "Views/Models/ModelConnectionState.h"
#include "Views/Models/ModelSettingsView.h"

#include <QString>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vellicor {

// What the model page reads: the concerns' own fields, by reference.
struct ModelSettingsInputs {
    const ModelEditorState& editor;
    const WorkflowStoreState& workflows;
    const CloudPoolState& cloudPool;
    const ModelLibraryState& library;
};

// The page's own values: the tab shown, the outcome of its last action and
// the row it tints after a save.
struct ModelSettingsPageValues {
    ModelPageTab tab = ModelPageTab::configuration;
    std::optional<QString> message;
    std::optional<QString> error;
    std::optional<std::string> highlightedID;

    bool operator==(const ModelSettingsPageValues&) const = default;
};

// Turns what the model page reads into what it draws, and holds the page's
// small rules (new profiles, the save message). Pure; any thread.
class ModelSettingsPresenter {
public:
    ModelSettingsPresenter() = delete;

    // `readiness` is the readiness word of each profile, by id.
    static ModelSettingsView present(const ModelSettingsInputs& in,
                                     const std::map<std::string, std::string>& readiness,
                                     const ModelSettingsPageValues& page);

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
