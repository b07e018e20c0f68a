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

    // The form, its refusal and the submission flag as the state holds them;
    // `payload` is what a submission would send now.
    static FeedbackSheetPresentation present(const FeedbackState& feedback,
                                             const FeedbackSubmissionPayload& payload);
};

} // namespace vellicor
