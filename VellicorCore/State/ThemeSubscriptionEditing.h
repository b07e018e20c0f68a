#pragma once

#include "Domain/JournalSource.h"
#include "Domain/KeywordSubscription.h"
#include "Domain/TopicCatalogEntry.h"

#include <cstdint>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

namespace vellicor {

class JournalSubscriptions;
class JournalSubscriptionsConcern;
class StateContext;
class ThemeDraftsConcern;
class WorkflowPersist;

// The editor of the selected workflow's one theme subscription: an OpenAlex
// topic, up to five English keywords joined by AND/OR, or both, fetched as
// recent works (within N days) or classic ones (cited at least N times),
// optionally only from chosen citation indices. Validates the drafts,
// creates or updates the workflow's theme source and saves the workflow;
// loads a stored source back into the drafts. Owned by AppModel; main
// thread only.
class ThemeSubscriptionEditing {
public:
    struct Parts {
        StateContext& context;
        ThemeDraftsConcern& themeDrafts;
        JournalSubscriptionsConcern& journals;
        // The route check and new source ids.
        const JournalSubscriptions& journalEditing;
        WorkflowPersist& persist;
    };

    explicit ThemeSubscriptionEditing(Parts parts)
        : m_parts(parts) {}
    ThemeSubscriptionEditing(const ThemeSubscriptionEditing&) = delete;
    ThemeSubscriptionEditing& operator=(const ThemeSubscriptionEditing&) = delete;

    // A refusal goes to topicEntryError and keywordEntryError and changes
    // nothing; otherwise the theme source is written and the workflow saved.
    QCoro::Task<> saveThemeSubscription();
    // Fills every draft from the source, or resets them without one.
    void loadThemeDrafts(const std::optional<JournalSource>& source);
    // Resets the keyword rows and fills them from a valid subscription.
    void applyKeywordDrafts(const std::optional<KeywordSubscription>& subscription,
                            TopicSubscriptionMode mode);
    void startEditingTopicSubscription(const std::string& id);
    void selectThemeTopic(const TopicCatalogEntry& entry);
    void clearThemeTopicSelection();
    // Empties one keyword row (never the first) and its operators.
    void removeKeywordDraftClause(int row);
    // The keyword part as it would be saved, else the stored one.
    std::optional<KeywordSubscription> keywordPreviewSubscription() const;

    // Throw AppError::configuration.
    std::optional<KeywordSubscription>
    buildOptionalKeywordSubscriptionFromDrafts(TopicSubscriptionMode mode) const;
    static std::int64_t validatedThreshold(TopicSubscriptionMode mode, const std::string& rawValue);
    static std::int64_t validatedThreshold(KeywordSubscriptionMode mode, const std::string& rawValue);
    // A trimmed whole number above 0 that fits 64 bits, with an optional sign.
    static std::optional<std::int64_t> parsedPositiveThreshold(const std::string& rawValue);

private:
    // The checked drafts of a save: the threshold and the keyword part.
    struct CheckedThemeDrafts {
        std::int64_t threshold = 0;
        std::optional<KeywordSubscription> keywords;
    };
    // The drafts checked for a save, or the refusal (written to both entry errors).
    std::optional<CheckedThemeDrafts> checkedThemeDrafts() const;
    // Writes the drafts into the workflow's theme source, creating it when absent.
    void writeThemeSource(const std::string& workflowID, const CheckedThemeDrafts& checked);

    Parts m_parts;
};

} // namespace vellicor
