#pragma once

#include "Domain/NotionTargetSummary.h"
#include "State/OutputDirectoryTarget.h"

#include <cstdint>
#include <string>

namespace vellicor {

// What the outputs page, its guide variant and the Notion target picker ask
// of the state. Each call returns at once; the asynchronous ones start a
// task the caller neither keeps nor cancels, and their outcomes reach the
// user as the state's banners. Tests answer with a recording fake. Main
// thread only.
class OutputsOperations {
public:
    virtual ~OutputsOperations() = default;

    // The editor fields of the selected workflow's outputs, as typed.
    virtual void setPdfEnabled(bool enabled) = 0;
    virtual void setPdfDirectoryPath(const std::string& path) = 0;
    virtual void setMarkdownEnabled(bool enabled) = 0;
    virtual void setMarkdownDirectoryPath(const std::string& path) = 0;
    virtual void setPrinterEnabled(bool enabled) = 0;
    virtual void setSelectedPrinterName(const std::string& name) = 0;
    virtual void setSelectedPaperName(const std::string& paper) = 0;
    virtual void setDuplexEnabled(bool enabled) = 0;
    virtual void setCopies(std::int64_t copies) = 0;
    virtual void setNotionEnabled(bool enabled) = 0;
    virtual void setNotionDatabaseID(const std::string& id) = 0;
    // The unsaved token; never a workflow setting.
    virtual void setNotionTokenDraft(const std::string& draft) = 0;

    // The folder chooser (its choice lands in the folder field) and the file browser.
    virtual void chooseOutputDirectory(OutputDirectoryTarget target) = 0;
    virtual void revealReportsDirectory(OutputDirectoryTarget target) = 0;

    virtual void presentNotionTargetPicker() = 0;
    virtual void clearNotionTargetSelection() = 0;
    virtual void updateNotionCredential() = 0;
    virtual void clearNotionCredential() = 0;
    virtual void testNotionConnection() = 0;

    // The picker sheet's search text, search and choice.
    virtual void setNotionTargetSearchQuery(const std::string& query) = 0;
    virtual void searchNotionTargets() = 0;
    virtual void selectNotionTarget(const NotionTargetSummary& target) = 0;
};

} // namespace vellicor
