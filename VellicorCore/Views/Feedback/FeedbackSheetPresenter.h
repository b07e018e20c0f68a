#pragma once

#include "Shell/WorkspaceChoice.h"
#include "State/FeedbackConcern.h"
#include "State/FeedbackState.h"

#include <optional>
#include <string>
#include <vector>

#include <QList>
#include <QString>

namespace vellicor {

// What the feedback sheet reads of the state: the form, its refusal, the
// submission flag and what a submission would send now.
struct FeedbackSheetSnapshot {
    FeedbackDraft draft;
    std::optional<std::string> validationMessage;
    bool isSubmitting = false;
    FeedbackSubmissionPayload payload;

    bool operator==(const FeedbackSheetSnapshot&) const = default;
};

// One row of the diagnostics preview.
struct FeedbackDiagnosticRow {
    QString title;
    QString value;

    bool operator==(const FeedbackDiagnosticRow&) const = default;
};

// What the sheet shows.
struct FeedbackSheetPresentation {
    QList<WorkspaceChoice> categories;
    QString category;
    QString title;
    QString message;
    QString reproductionSteps;
    QString contact;
    // The editors' prompts show while their text is blank.
    bool messagePromptVisible = true;
    bool reproductionStepsPromptVisible = true;
    bool includeDiagnostics = true;
    // Present only while diagnostics go along: exactly what is sent.
    std::optional<std::vector<FeedbackDiagnosticRow>> diagnostics;
    std::optional<QString> validationMessage;
    QString submitTitle;
    bool submitEnabled = true;

    bool operator==(const FeedbackSheetPresentation&) const = default;
};

// The feedback sheet's rules. Pure functions.
class FeedbackSheetPresenter {
public:
    FeedbackSheetPresenter() = delete;

    static QString categoryTitle(FeedbackCategory category);
    // The category's raw text, the value of its segment.
    static QString categoryValue(FeedbackCategory category);
    static std::optional<FeedbackCategory> categoryFromValue(const QString& value);
    // The rows of the diagnostics as they are sent: version, system, page and
    // workflow always; the latest status and error only when sent.
    static std::vector<FeedbackDiagnosticRow> diagnosticRows(const FeedbackDiagnosticPayload& diagnostics);

    static FeedbackSheetPresentation present(const FeedbackSheetSnapshot& snapshot);
};

} // namespace vellicor
