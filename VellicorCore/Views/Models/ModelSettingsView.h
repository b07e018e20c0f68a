#pragma once

#include "Domain/LLMProfile.h"
#include "State/CloudPoolState.h"
#include "Views/Models/ModelConnectionState.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace vellicor {

// The tabs of the model page, in the order the tab bar shows them.
enum class ModelPageTab { configuration, quota };

// The colour role of a readiness word or a notice.
enum class ModelTone { green, red, orange, secondary };

// A one-line success or failure notice of the model screens.
struct ModelInlineNoticeView {
    QString text;
    bool isError = false;
    QString icon;
    ModelTone tone = ModelTone::green;

    bool operator==(const ModelInlineNoticeView&) const = default;
};

// A profile's readiness word in its colour.
struct ModelReadinessBadgeView {
    QString text;
    ModelTone tone = ModelTone::secondary;

    bool operator==(const ModelReadinessBadgeView&) const = default;
};

// One row of a purpose's chain.
struct ModelChainRowView {
    std::string profileID;
    QString number;
    QString title;
    QString settingsLine;
    ModelReadinessBadgeView badge;
    bool highlighted = false;
    bool canMoveUp = false;
    bool canMoveDown = false;
    bool canRemove = false;
    QString menuAccessibleName;

    bool operator==(const ModelChainRowView&) const = default;
};

// The card of one analysis purpose.
struct ModelChainCardView {
    LLMProfilePurpose purpose = LLMProfilePurpose::abstractAnalysis;
    QString title;
    QString count;
    bool canAdd = false;
    bool isEmpty = true;
    std::vector<ModelChainRowView> rows;
    QString footnote;

    bool operator==(const ModelChainCardView&) const = default;
};

// Everything the model page draws.
struct ModelSettingsView {
    ModelPageTab tab = ModelPageTab::configuration;
    QString subtitle;
    std::optional<ModelInlineNoticeView> errorNotice;
    std::optional<ModelInlineNoticeView> successNotice;
    ModelChainCardView abstractChain;
    ModelChainCardView fullTextChain;
    bool chainsEnabled = true;
    QString footer;
    QString workflowName;
    // What the rows open, move and remove, and the workflow a new profile joins.
    std::vector<LLMProfile> profiles;
    std::optional<std::string> workflowID;
    // The quota tab's card and the header's library popover.
    CloudPoolState cloudPool;
    ModelLibraryRefreshState library;

    bool operator==(const ModelSettingsView&) const = default;
};

} // namespace vellicor
