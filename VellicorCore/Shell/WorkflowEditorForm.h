#pragma once

#include <optional>

#include <QString>

namespace vellicor {

// What the create or the rename sheet shows: its title, the name being
// edited, the action button's title, an optional orange hint and whether the
// action may run.
struct WorkflowEditorForm {
    QString title;
    QString name;
    QString actionTitle;
    std::optional<QString> helperText;
    bool actionDisabled = true;

    bool operator==(const WorkflowEditorForm&) const = default;
};

} // namespace vellicor
