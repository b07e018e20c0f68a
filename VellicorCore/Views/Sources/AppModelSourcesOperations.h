#pragma once

#include "Views/Sources/SourcesOperations.h"

#include <QPointer>

namespace vellicor {

class AppModel;

// The journals page's operations on the live application state. Every
// asynchronous operation runs to its end on its own, untied to the page.
// Does nothing once the state is gone. Main thread only.
class AppModelSourcesOperations final : public SourcesOperations {
public:
    explicit AppModelSourcesOperations(AppModel& model);

    void reloadCatalogues() override;
    void setJournalCatalogSearchText(const std::string& text) override;
    void reloadJournalCatalog() override;
    void chooseJournalCatalogIndex(JournalCatalogFilterIndex index) override;
    void chooseJournalCatalogCategory(const std::string& category) override;
    void addJournalFromCatalog(const JournalCatalogEntry& entry) override;
    void setJournalDraftISSN(const std::string& text) override;
    void addJournal() override;
    void toggleJournalEnabled(const std::string& id, bool enabled) override;
    void removeJournalSource(const std::string& id) override;
    void startEditingTopicSubscription(const std::string& id) override;
    void setTopicCatalogSearchText(const std::string& text) override;
    void reloadTopicCatalog() override;
    void chooseTopicDomain(const std::string& domain) override;
    void chooseTopicField(const std::string& field) override;
    void chooseTopicSubfield(const std::string& subfield) override;
    void selectThemeTopic(const TopicCatalogEntry& entry) override;
    void clearThemeTopic() override;
    void removeKeywordRow(int row) override;
    void editThemeDrafts(const std::function<void(ThemeDraftsState&)>& edit) override;
    void saveThemeSubscription() override;

private:
    QPointer<AppModel> m_model;
};

} // namespace vellicor
