#pragma once

#include "Domain/JournalCatalogEntry.h"
#include "Domain/TopicCatalogEntry.h"
#include "State/ThemeDraftsState.h"

#include <functional>

#include <string>

namespace vellicor {

// What the journals page asks of the application state. Each call returns
// at once; the state validates, saves and reports, and its outcome reaches
// the page through the published values. Tests answer with a recording
// fake. Main thread only.
class SourcesOperations {
public:
    virtual ~SourcesOperations() = default;

    // Reloads both catalogue browsers when the composer comes on screen.
    virtual void reloadCatalogues() = 0;
    virtual void setJournalCatalogSearchText(const std::string& text) = 0;
    virtual void reloadJournalCatalog() = 0;
    virtual void chooseJournalCatalogIndex(JournalCatalogFilterIndex index) = 0;
    virtual void chooseJournalCatalogCategory(const std::string& category) = 0;
    virtual void addJournalFromCatalog(const JournalCatalogEntry& entry) = 0;
    virtual void setJournalDraftISSN(const std::string& text) = 0;
    virtual void addJournal() = 0;
    virtual void toggleJournalEnabled(const std::string& id, bool enabled) = 0;
    // Removes the source at once and saves the workflow; never refused.
    virtual void removeJournalSource(const std::string& id) = 0;
    // Loads a saved theme subscription into the theme card's drafts.
    virtual void startEditingTopicSubscription(const std::string& id) = 0;

    // The theme card: the topic browser, the chosen topic, the drafts and the save.
    virtual void setTopicCatalogSearchText(const std::string& text) = 0;
    virtual void reloadTopicCatalog() = 0;
    virtual void chooseTopicDomain(const std::string& domain) = 0;
    virtual void chooseTopicField(const std::string& field) = 0;
    virtual void chooseTopicSubfield(const std::string& subfield) = 0;
    virtual void selectThemeTopic(const TopicCatalogEntry& entry) = 0;
    virtual void clearThemeTopic() = 0;
    virtual void removeKeywordRow(int row) = 0;
    // One edit of the drafts, as a control writes its binding.
    virtual void editThemeDrafts(const std::function<void(ThemeDraftsState&)>& edit) = 0;
    virtual void saveThemeSubscription() = 0;
};

} // namespace vellicor
