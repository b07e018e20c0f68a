#pragma once

#include "Views/Outputs/OutputsOperations.h"

#include <QPointer>

namespace vellicor {

class AppModel;

// The outputs page's operations on the live state: the editor fields are
// written as typed (the root view's autosave watch saves them while the
// page is shown; the guide saves with the whole workflow), the Notion
// operations run as tasks nobody awaits, the token buttons store or delete
// the keyring secret at once. Does nothing once the state is gone. Main
// thread only.
class AppModelOutputsOperations final : public OutputsOperations {
public:
    explicit AppModelOutputsOperations(AppModel& model);

    void setPdfEnabled(bool enabled) override;
    void setPdfDirectoryPath(const std::string& path) override;
    void setMarkdownEnabled(bool enabled) override;
    void setMarkdownDirectoryPath(const std::string& path) override;
    void setPrinterEnabled(bool enabled) override;
    void setSelectedPrinterName(const std::string& name) override;
    void setSelectedPaperName(const std::string& paper) override;
    void setDuplexEnabled(bool enabled) override;
    void setCopies(std::int64_t copies) override;
    void setNotionEnabled(bool enabled) override;
    void setNotionDatabaseID(const std::string& id) override;
    void setNotionTokenDraft(const std::string& draft) override;

    void chooseOutputDirectory(OutputDirectoryTarget target) override;
    void revealReportsDirectory(OutputDirectoryTarget target) override;

    void presentNotionTargetPicker() override;
    void clearNotionTargetSelection() override;
    void updateNotionCredential() override;
    void clearNotionCredential() override;
    void testNotionConnection() override;

    void setNotionTargetSearchQuery(const std::string& query) override;
    void searchNotionTargets() override;
    void selectNotionTarget(const NotionTargetSummary& target) override;

private:
    template <class Edit>
    void edit(Edit change);

    QPointer<AppModel> m_model;
};

} // namespace vellicor
