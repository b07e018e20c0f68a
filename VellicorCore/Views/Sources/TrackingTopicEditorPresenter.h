#pragma once

#include "Shell/WorkspaceChoice.h"

#include <cstdint>
#include <optional>
#include <string>

#include <QList>
#include <QString>

namespace vellicor {

// The topic editor's own state and what it reads of the tracking store.
struct TrackingTopicEditorState {
    bool editing = false;
    bool loading = false;
    std::optional<QString> editorError;
    std::optional<std::string> savedTopicID;
    QString name;
    QString question;
    QString include;
    QString exclude;
    std::int64_t interval = 720;
    // Of the tracking store.
    bool isPerformingAction = false;
    std::optional<std::string> storeError;
    // The selected workflow's name, when one is selected.
    std::optional<QString> workflowName;
};

struct TrackingTopicEditorView {
    QString title;
    QString subtitle;
    bool formEnabled = true;
    QList<WorkspaceChoice> intervalOptions;
    QString intervalSelection;
    std::optional<QString> errorText;
    bool showsLoading = false;
    QString hint;
    QString saveTitle;
    bool saveEnabled = false;

    bool operator==(const TrackingTopicEditorView&) const = default;
};

// The tracking topic editor sheet as texts and flags. Pure.
namespace TrackingTopicEditorPresenter {

TrackingTopicEditorView present(const TrackingTopicEditorState& state);
// Trimmed name not empty, trimmed question of at least 8 characters, and
// nothing loading, failed to load or running.
bool saveEnabled(const TrackingTopicEditorState& state);

} // namespace TrackingTopicEditorPresenter

} // namespace vellicor
