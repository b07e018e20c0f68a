/*
 * Turns each request of the outputs page into a call on the live AppModel. Field setters wrap one
 * assignment in a lambda and pass it through edit to the outputs concern's update, so the state is
 * changed in one place. The remaining methods call the folder, Notion target or stored credential
 * concern directly, and the tasks among those calls go to startOutputsTask. Each path tests
 * m_model first, so a call made after the model is destroyed does nothing.
 */
#include "Views/Outputs/AppModelOutputsOperations.h"

#include "State/AppModel.h"

#include <utility>

namespace vellicor {

namespace {

// Starts the operation; nobody waits for it (its outcome is a banner).
void startOutputsTask(QCoro::Task<> task) {
    // A QCoro task runs as soon as its coroutine is called, so dropping the handle does not cancel
    // it.
    static_cast<void>(task);
}

} // namespace

// The QPointer turns null by itself when the model is destroyed, which is what the checks below
// rely on.
AppModelOutputsOperations::AppModelOutputsOperations(AppModel& model)
    : m_model(&model) {}

// The template can be defined here because it is private and its callers are in this source file.
template <class Edit>
void AppModelOutputsOperations::edit(Edit change) {
    if (m_model) {
        m_model->outputs().update(std::move(change));
    }
}

void AppModelOutputsOperations::setPdfEnabled(bool enabled) {
    edit([enabled](OutputsState& state) { state.pdfEnabled = enabled; });
}

// The capture refers to the caller's string, so the change has to run before update returns; the
// other text setters share this rule.
void AppModelOutputsOperations::setPdfDirectoryPath(const std::string& path) {
    edit([&path](OutputsState& state) { state.pdfDirectoryPath = path; });
}

void AppModelOutputsOperations::setMarkdownEnabled(bool enabled) {
    edit([enabled](OutputsState& state) { state.markdownEnabled = enabled; });
}

void AppModelOutputsOperations::setMarkdownDirectoryPath(const std::string& path) {
    edit([&path](OutputsState& state) { state.markdownDirectoryPath = path; });
}

void AppModelOutputsOperations::setPrinterEnabled(bool enabled) {
    edit([enabled](OutputsState& state) { state.printerEnabled = enabled; });
}

void AppModelOutputsOperations::setSelectedPrinterName(const std::string& name) {
    edit([&name](OutputsState& state) { state.selectedPrinterName = name; });
}

void AppModelOutputsOperations::setSelectedPaperName(const std::string& paper) {
    edit([&paper](OutputsState& state) { state.selectedPaperName = paper; });
}

void AppModelOutputsOperations::setDuplexEnabled(bool enabled) {
    edit([enabled](OutputsState& state) { state.duplexEnabled = enabled; });
}

// The count is stored as given, with no range check at this level.
void AppModelOutputsOperations::setCopies(std::int64_t copies) {
    edit([copies](OutputsState& state) { state.copies = copies; });
}

void AppModelOutputsOperations::setNotionEnabled(bool enabled) {
    edit([enabled](OutputsState& state) { state.notionEnabled = enabled; });
}

void AppModelOutputsOperations::setNotionDatabaseID(const std::string& id) {
    edit([&id](OutputsState& state) { state.notionDatabaseID = id; });
}

void AppModelOutputsOperations::setNotionTokenDraft(const std::string& draft) {
    edit([&draft](OutputsState& state) { state.notionTokenDraft = draft; });
}

void AppModelOutputsOperations::chooseOutputDirectory(OutputDirectoryTarget target) {
    if (m_model) {
        startOutputsTask(m_model->folderActions().chooseOutputDirectory(target));
    }
}

// A plain call with no task to start, unlike the folder chooser.
void AppModelOutputsOperations::revealReportsDirectory(OutputDirectoryTarget target) {
    if (m_model) {
        m_model->folderActions().revealReportsDirectory(target);
    }
}

void AppModelOutputsOperations::presentNotionTargetPicker() {
    if (m_model) {
        startOutputsTask(m_model->notionTarget().presentNotionTargetPicker());
    }
}

void AppModelOutputsOperations::clearNotionTargetSelection() {
    if (m_model) {
        m_model->notionTarget().clearNotionTargetSelection();
    }
}

void AppModelOutputsOperations::updateNotionCredential() {
    if (m_model) {
        startOutputsTask(m_model->storedCredentials().updateNotionCredential());
    }
}

void AppModelOutputsOperations::clearNotionCredential() {
    if (m_model) {
        startOutputsTask(m_model->storedCredentials().clearNotionCredential());
    }
}

void AppModelOutputsOperations::testNotionConnection() {
    if (m_model) {
        startOutputsTask(m_model->notionTarget().testNotionConnection());
    }
}

void AppModelOutputsOperations::setNotionTargetSearchQuery(const std::string& query) {
    edit([&query](OutputsState& state) { state.notionTargetSearchQuery = query; });
}

// No text is passed along, so the query has to be set through setNotionTargetSearchQuery
// beforehand.
void AppModelOutputsOperations::searchNotionTargets() {
    if (m_model) {
        startOutputsTask(m_model->notionTarget().searchNotionTargets());
    }
}

void AppModelOutputsOperations::selectNotionTarget(const NotionTargetSummary& target) {
    if (m_model) {
        m_model->notionTarget().selectNotionTarget(target);
    }
}

} // namespace vellicor
