/*
 * Passes the page's actions on to the parts of AppModel that own the data. Typed text and draft
 * edits are written into a part's state through update, while reloads, catalogue choices and
 * journal changes start QCoro tasks. Such a task begins running when it is called, and dropping
 * its handle neither cancels it nor waits for it. No method returns a result, so a caller cannot
 * tell from the return that the work has finished.
 */
#include "Views/Sources/AppModelSourcesOperations.h"

#include "State/AppModel.h"
#include "State/JournalCatalogBrowser.h"
#include "State/JournalSubscriptions.h"
#include "State/ThemeSubscriptionEditing.h"
#include "State/TopicCatalogConcern.h"
#include "State/WorkflowPersist.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace vellicor {

namespace {

// Both browsers in turn, as the composer does each time it is shown.
QCoro::Task<> reloadSourcesCatalogues(QPointer<AppModel> model) {
    // The pointer is taken by value, so the coroutine keeps its own copy after the caller has
    // returned. A reference to the caller's member could dangle once the first co_await suspends.
    if (!model) {
        co_return;
    }
    co_await model->journalCatalogBrowser().reloadJournalCatalogBrowser();
    // The model can be destroyed while the journal reload is suspended. QPointer then reads null,
    // and the topic reload must not be reached through it.
    if (!model) {
        co_return;
    }
    co_await model->topicCatalog().reloadTopicCatalogBrowser();
}

} // namespace

// QPointer does not own the model; whoever created it must keep it alive for the operations to
// have an effect.
AppModelSourcesOperations::AppModelSourcesOperations(AppModel& model)
    : m_model(&model) {}

void AppModelSourcesOperations::reloadCatalogues() {
    // A named local takes the task and is then cast to void, which marks the dropped handle as
    // deliberate. The other task-starting methods here follow the same pattern.
    auto reloading = reloadSourcesCatalogues(m_model);
    static_cast<void>(reloading);
}

void AppModelSourcesOperations::setJournalCatalogSearchText(const std::string& text) {
    if (m_model) {
        // The lambda holds text by reference, so it is valid only while this call lasts. The edit
        // changes the search text alone; no reload is started from here, that is
        // reloadJournalCatalog's job.
        m_model->journalSubscriptions().update(
            [&text](JournalSubscriptionsState& state) { state.journalCatalogSearchText = text; });
    }
}

void AppModelSourcesOperations::reloadJournalCatalog() {
    if (m_model) {
        auto reloading = m_model->journalCatalogBrowser().reloadJournalCatalogBrowser();
        static_cast<void>(reloading);
    }
}

// Unlike the search text, a filter choice goes to the browser's own coroutine instead of being
// written into the state here. The category choice below works the same way.
void AppModelSourcesOperations::chooseJournalCatalogIndex(JournalCatalogFilterIndex index) {
    if (m_model) {
        auto choosing = m_model->journalCatalogBrowser().updateJournalCatalogIndex(index);
        static_cast<void>(choosing);
    }
}

void AppModelSourcesOperations::chooseJournalCatalogCategory(const std::string& category) {
    if (m_model) {
        auto choosing = m_model->journalCatalogBrowser().updateJournalCatalogCategory(category);
        static_cast<void>(choosing);
    }
}

void AppModelSourcesOperations::addJournalFromCatalog(const JournalCatalogEntry& entry) {
    if (m_model) {
        auto adding = m_model->journalSubscriptionEditing().addJournalFromCatalog(entry);
        static_cast<void>(adding);
    }
}

void AppModelSourcesOperations::setJournalDraftISSN(const std::string& text) {
    if (m_model) {
        m_model->journalSubscriptions().update(
            [&text](JournalSubscriptionsState& state) { state.journalDraftISSN = text; });
    }
}

// No ISSN is handed over here; setJournalDraftISSN is what puts the typed text into the
// subscriptions state, so it has to come first.
void AppModelSourcesOperations::addJournal() {
    if (m_model) {
        auto adding = m_model->journalSubscriptionEditing().addJournal();
        static_cast<void>(adding);
    }
}

void AppModelSourcesOperations::toggleJournalEnabled(const std::string& id, bool enabled) {
    if (m_model) {
        auto toggling = m_model->journalSubscriptionEditing().toggleJournalEnabled(id, enabled);
        static_cast<void>(toggling);
    }
}

void AppModelSourcesOperations::removeJournalSource(const std::string& id) {
    if (!m_model) {
        return;
    }
    auto removing = m_model->journalSubscriptionEditing().removeJournalSource(id);
    static_cast<void>(removing);
}

// An ordinary call with no task behind it: the editing part has done its work by the time this
// returns.
void AppModelSourcesOperations::startEditingTopicSubscription(const std::string& id) {
    if (m_model) {
        m_model->themeSubscriptionEditing().startEditingTopicSubscription(id);
    }
}

void AppModelSourcesOperations::setTopicCatalogSearchText(const std::string& text) {
    if (m_model) {
        m_model->topicCatalog().update(
            [&text](TopicCatalogState& state) { state.topicCatalogSearchText = text; });
    }
}

void AppModelSourcesOperations::reloadTopicCatalog() {
    if (m_model) {
        auto reloading = m_model->topicCatalog().reloadTopicCatalogBrowser();
        static_cast<void>(reloading);
    }
}

// Domain, field and subfield each have their own update coroutine in the topic catalogue, so this
// class does not reset or combine the levels itself.
void AppModelSourcesOperations::chooseTopicDomain(const std::string& domain) {
    if (m_model) {
        auto choosing = m_model->topicCatalog().updateTopicCatalogDomain(domain);
        static_cast<void>(choosing);
    }
}

void AppModelSourcesOperations::chooseTopicField(const std::string& field) {
    if (m_model) {
        auto choosing = m_model->topicCatalog().updateTopicCatalogField(field);
        static_cast<void>(choosing);
    }
}

void AppModelSourcesOperations::chooseTopicSubfield(const std::string& subfield) {
    if (m_model) {
        auto choosing = m_model->topicCatalog().updateTopicCatalogSubfield(subfield);
        static_cast<void>(choosing);
    }
}

void AppModelSourcesOperations::selectThemeTopic(const TopicCatalogEntry& entry) {
    if (m_model) {
        m_model->themeSubscriptionEditing().selectThemeTopic(entry);
    }
}

void AppModelSourcesOperations::clearThemeTopic() {
    if (m_model) {
        m_model->themeSubscriptionEditing().clearThemeTopicSelection();
    }
}

void AppModelSourcesOperations::removeKeywordRow(int row) {
    if (m_model) {
        m_model->themeSubscriptionEditing().removeKeywordDraftClause(row);
    }
}

// The caller's function runs inside a single update, so changes to several draft fields go in
// together. It must not be empty, since calling an empty std::function throws, and it is held by
// reference, so it has to run before update returns.
void AppModelSourcesOperations::editThemeDrafts(const std::function<void(ThemeDraftsState&)>& edit) {
    if (m_model) {
        m_model->themeDrafts().update([&edit](ThemeDraftsState& state) { edit(state); });
    }
}

// Takes no draft as an argument; edits meant for the subscription go into the drafts state through
// editThemeDrafts before this is called.
void AppModelSourcesOperations::saveThemeSubscription() {
    if (m_model) {
        auto saving = m_model->themeSubscriptionEditing().saveThemeSubscription();
        static_cast<void>(saving);
    }
}

} // namespace vellicor
