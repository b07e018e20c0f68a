#pragma once

#include <vector>

#include <QString>

namespace vellicor {

// What the delete sheet shows: while the preview is missing only a waiting
// line; with it the headline, what will be removed, what stays, and the
// confirming button.
struct WorkflowDeletionSheetContent {
    struct Row {
        QString title;
        QString detail;
        bool operator==(const Row&) const = default;
    };

    bool hasPreview = false;
    QString headline;
    std::vector<Row> rows;
    std::vector<QString> keptLines;
    QString confirmTitle;
    bool confirmEnabled = false;

    bool operator==(const WorkflowDeletionSheetContent&) const = default;
};

} // namespace vellicor
